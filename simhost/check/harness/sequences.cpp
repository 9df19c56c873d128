#include "simhost/check/harness/sequences.h"

#include <algorithm>
#include <optional>

namespace simhost::check {

namespace {

// Where a plug-in's table has its edges, and where it has none.
constexpr std::array<std::int32_t, 4> EdgeChannels{0, 1, 98, 99};
constexpr std::array<std::int32_t, 4> OddChannels{100, -1, 101, 1000};

bool InTable(std::int32_t channel)
{
    return channel >= 0 && channel < zelvane::InstanceCount;
}

std::int32_t TableChannel(SeededDraw& draw)
{
    if (draw.Below(3) != 0) {
        return EdgeChannels.at(draw.Below(EdgeChannels.size()));
    }
    return static_cast<std::int32_t>(draw.Below(zelvane::InstanceCount));
}

class Maker {
public:
    explicit Maker(std::uint32_t seed) : draw_(seed) {}

    void Add(Export which, std::int32_t channel = 0)
    {
        const SequenceStep step{which, channel};
        model_.Apply(step);
        steps_.push_back(step);
    }

    void Draw()
    {
        const std::vector<std::int32_t> live = model_.LiveChannels();
        const std::uint32_t roll = draw_.Below(100);
        if (roll < 30 || live.empty()) {
            // Mostly a channel without an instance; now and then a second Create.
            std::int32_t channel = TableChannel(draw_);
            if (model_.Live(channel) && draw_.Below(4) != 0) {
                channel = TableChannel(draw_);
            }
            Add(Export::Create, channel);
        } else if (roll < 55) {
            Add(Export::Call, live.at(draw_.Below(static_cast<std::uint32_t>(live.size()))));
        } else if (roll < 70) {
            Add(Export::Free, live.at(draw_.Below(static_cast<std::uint32_t>(live.size()))));
        } else if (roll < 84) {
            Add(Export::IsCalled);
        } else if (roll < 94) {
            constexpr std::array<Export, 4> fixed{Export::Setup, Export::Name, Export::Information,
                                                  Export::InstallInformation};
            Add(fixed.at(draw_.Below(fixed.size())));
        } else {
            Odd();
        }
    }

    // A channel outside the table: its Create, and its Call and Free a
    // few steps later, while other instances come and go.
    void Odd()
    {
        if (odd_.has_value()) {
            Add(Export::Call, *odd_);
            Add(Export::Free, *odd_);
            odd_.reset();
            return;
        }
        odd_ = OddChannels.at(draw_.Below(OddChannels.size()));
        // Where a table without a check of the channel lands it: an edge,
        // whose instance must be as it was.
        for (const std::int32_t edge : EdgeChannels) {
            if (!model_.Live(edge)) {
                Add(Export::Create, edge);
            }
        }
        Add(Export::Create, *odd_);
        for (const std::int32_t edge : EdgeChannels) {
            Add(Export::Call, edge);
        }
    }

    // Every instance freed but one at an edge of the table, then asked;
    // each edge in turn.
    void OneAlone()
    {
        const std::int32_t kept = EdgeChannels.at(alone_++ % EdgeChannels.size());
        if (!model_.Live(kept)) {
            Add(Export::Create, kept);
        }
        for (const std::int32_t channel : model_.LiveChannels()) {
            if (channel != kept) {
                Add(Export::Free, channel);
            }
        }
        Add(Export::IsCalled);
        Add(Export::Call, kept);
    }

    std::vector<SequenceStep> Finish()
    {
        if (odd_.has_value()) {
            Odd();
        }
        for (const std::int32_t channel : model_.LiveChannels()) {
            Add(Export::Free, channel);
        }
        Add(Export::IsCalled);
        return std::move(steps_);
    }

    [[nodiscard]] std::size_t Made() const { return steps_.size(); }

private:
    SeededDraw draw_;
    TableModel model_;
    std::size_t alone_ = 0;
    std::optional<std::int32_t> odd_;  // outside the table, created and not yet freed
    std::vector<SequenceStep> steps_;
};

}  // namespace

// A 32-bit xorshift; a seed of 0, which it would keep, starts elsewhere.
std::uint32_t SeededDraw::Next()
{
    if (state_ == 0) {
        state_ = 0x9E3779B9U;
    }
    state_ ^= state_ << 13U;
    state_ ^= state_ >> 17U;
    state_ ^= state_ << 5U;
    return state_;
}

void TableModel::Apply(const SequenceStep& step)
{
    if (!InTable(step.Channel)) {
        return;
    }
    const auto at = static_cast<std::size_t>(step.Channel);
    if (step.Which == Export::Create) {
        live_.at(at) = true;
    } else if (step.Which == Export::Free) {
        live_.at(at) = false;
    }
}

bool TableModel::Live(std::int32_t channel) const
{
    return InTable(channel) && live_.at(static_cast<std::size_t>(channel));
}

std::uint8_t TableModel::IsCalled() const
{
    return std::any_of(live_.begin(), live_.end(), [](bool live) { return live; }) ? 1 : 0;
}

std::vector<std::int32_t> TableModel::LiveChannels() const
{
    std::vector<std::int32_t> live;
    for (std::int32_t channel = 0; channel < zelvane::InstanceCount; ++channel) {
        if (live_.at(static_cast<std::size_t>(channel))) {
            live.push_back(channel);
        }
    }
    return live;
}

std::string TableModel::Described() const
{
    const std::vector<std::int32_t> live = LiveChannels();
    if (live.empty()) {
        return "no instance";
    }
    if (live.size() == 1) {
        return "an instance on channel " + std::to_string(live.front()) + " alone";
    }
    std::string shown;
    constexpr std::size_t most = 5;
    for (std::size_t k = 0; k < live.size() && k < most; ++k) {
        shown += (k == 0 ? "" : ", ") + std::to_string(live.at(k));
    }
    return "instances on " + std::to_string(live.size()) + " channels (" + shown + (live.size() > most ? " ..." : "") +
           ")";
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the seed, then how many
std::vector<SequenceStep> MakeSequence(std::uint32_t seed, std::size_t steps)
{
    Maker maker(seed);
    maker.Add(Export::IsCalled);
    // Often enough that a run of a few hundred steps meets every edge alone.
    constexpr std::size_t aloneEvery = 40;
    std::size_t next = aloneEvery;
    while (maker.Made() + 1 < steps) {
        if (maker.Made() >= next) {
            maker.OneAlone();
            next += aloneEvery;
        } else {
            maker.Draw();
        }
    }
    return maker.Finish();
}

std::string StepText(const SequenceStep& step)
{
    const std::string name(Exported(step.Which).Name);
    const bool channelled = step.Which == Export::Create || step.Which == Export::Call || step.Which == Export::Free;
    return name + "(" + (channelled ? std::to_string(step.Channel) : step.Which == Export::InstallInformation ? "record" : "") +
           ")";
}

}  // namespace simhost::check
