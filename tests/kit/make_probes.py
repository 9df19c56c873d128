#!/usr/bin/env python3
"""The kit's probes, both made from the C header's own records and numbers:
every record's size, every field's offset and size (an array's first, second
and last element too), every ZV_ number. The C probe reads the header, the
Pascal probe the unit, each printing one "name value" line per item in the
same order, so a field or number the header gains is compared at once.
A counted string is a record in C and a string[N] in Pascal: its count at
[0], its text from [1].
Usage: make_probes.py HEADER FOLDER (writes probe_c.c and probe_pascal.pas)"""
import os
import re
import sys

header, folder = sys.argv[1], sys.argv[2]
text = re.sub(r"/\*.*?\*/", "", open(header, encoding="utf-8").read(), flags=re.S)


def pascal_name(macro):  # ZV_ENTRY_SEND_LINE -> EntrySendLine
    return "".join(word.capitalize() for word in macro[3:].split("_"))


def pascal_expression(c_expression):  # an index in C's words, in Pascal's
    return re.sub(r"\bZV_\w+", lambda m: pascal_name(m.group(0)), c_expression)


items = []  # (name, C expression, Pascal expression)
for name, body in re.findall(r"typedef struct (T\w+) \{(.*?)\} \1;", text, flags=re.S):
    pointer = f"P_{name}"
    items.append((f"sizeof({name})", f"sizeof({name})", f"SizeOf({name})"))
    counted = re.fullmatch(r"TString\d+", name) is not None
    for field, count in re.findall(r"(\w+)\s*(?:\[([^\]]+)\])?\s*;", body):
        indices = [None] if not count else ["0", "1", f"{count} - 1"]
        for index in indices:
            c_field = field if index is None else f"{field}[{index}]"
            if counted:  # Length is [0], Text[i] is [i + 1]
                p_field = "[0]" if field == "Length" else f"[{index} + 1]"
            else:
                p_field = "." + (field if index is None else f"{field}[{pascal_expression(index)}]")
            items.append((f"offsetof({name},{c_field.replace(' ', '')})", f"offsetof({name}, {c_field})",
                          f"PtrUInt(@{pointer}(nil)^{p_field})"))
        if not counted:
            items.append((f"sizeof({name}.{field})", f"sizeof((({name} *)0)->{field})",
                          f"SizeOf({pointer}(nil)^.{field})"))
records = re.findall(r"typedef struct (T\w+) \{", text)
for macro, value in re.findall(r"^#define (ZV_\w+) (\d+)\s*$", text, flags=re.M):
    items.append((macro, macro, pascal_name(macro)))

with open(os.path.join(folder, "probe_c.c"), "w", encoding="utf-8") as c:
    c.write("/* Made by tests/kit/make_probes.py from the header. */\n#include <stdio.h>\n\n"
            "#define ZV_NO_EXPORT_PROTOTYPES\n#include \"zelvane_plugin.h\"\n\n"
            "static void put(const char *name, size_t value)\n{\n"
            "    printf(\"%s %lu\\n\", name, (unsigned long)value);\n}\n\nint main(void)\n{\n")
    for name, expression, _ in items:
        c.write(f"    put(\"{name}\", {expression});\n")
    c.write("    return 0;\n}\n")
with open(os.path.join(folder, "probe_pascal.pas"), "w", encoding="utf-8") as p:
    p.write("{ Made by tests/kit/make_probes.py from the C header. }\nprogram probe_pascal;\n\n"
            "{$mode delphi}\n\nuses\n  ZelvanePlugin;\n\ntype\n")
    for name in records:
        p.write(f"  P_{name} = ^{name};\n")
    p.write("\nprocedure Put(const Name: ShortString; Value: PtrUInt);\nbegin\n  WriteLn(Name, ' ', Value);\n"
            "end;\n\nbegin\n")
    for name, _, expression in items:
        p.write(f"  Put('{name}', {expression});\n")
    p.write("end.\n")
print(len(items))
