// The trace one run of the command leaves in a FakeHost, built from what the
// run should see.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_host.h"

namespace quobrell::testing {

// チャットに参加している方に電報を送ります。 after an empty line
inline const std::string Greeting =
    "\r\n" + Hex("8360 8383 8362 8367 82c9 8e51 89c1 82b5 82c4 82a2 82e9 95fb 82c9 9364 95f1"
                 "82f0 9197 82e8 82dc 82b7 8142");
// メッセージは？>
inline const std::string Prompt = Hex("8381 8362 835a 815b 8357 82cd 8148 3e");
// )さんに電報を送信しました。
inline const std::string SentSuffix =
    Hex("29 82b3 82f1 82c9 9364 95f1 82f0 9197 904d 82b5 82dc 82b5 82bd 8142");

// CH:7 Taro(T0001)さんに電報を送信しました。 written out byte for byte, to pin
// the confirmation line independently of ExpectedRun.
inline const std::string TaroReachedOn7 =
    Hex("43 48 3a 37 20 54 61 72 6f 28 54 30 30 30 31 29 82b3 82f1 82c9 9364 95f1"
        "82f0 9197 904d 82b5 82dc 82b5 82bd 8142");

struct Reach {
    std::int32_t Channel;
    std::string Handle;
    std::string Id;
};

// Every channel 0..100 asked; those in `fetched` looked up; those in
// `reached` sent the telegram, each followed by its confirmation line.
inline std::string ExpectedRun(const std::string& host, const std::vector<std::int32_t>& fetched,
                               const std::vector<Reach>& reached, std::string_view sender,
                               std::string_view message)
{
    ExpectedTrace trace(host);
    trace.SendLine(Greeting).InputLine(Prompt).SendLine("");
    for (std::int32_t channel = 0; channel <= 100; ++channel) {
        trace.IsOnline(channel, channel);
        if (std::find(fetched.begin(), fetched.end(), channel) != fetched.end()) {
            trace.GetUserData(channel);
        }
        for (const Reach& r : reached) {
            if (r.Channel == channel) {
                trace.SendTelegram(channel, sender, message)
                    .SendLine("CH:" + std::to_string(channel) + " " + r.Handle + "(" + r.Id + SentSuffix);
            }
        }
    }
    trace.SendLine("");
    return trace.Text();
}

}  // namespace quobrell::testing
