#!/usr/bin/env python3
"""Lists every co_await written in a form the coroutine rules of docs/CONTRIBUTING.md forbid
(GCC 12 miscompiles them): a co_await in the condition of an if, switch, while or for, and a
statement that holds a co_await together with ?:, && or ||. Exits 1 when it finds one.

    co_await_forms.py FOLDER...
"""
import os
import re
import sys

# The file that shows the faults writes them on purpose.
SHOWCASE = "coroutine_rules_test.cpp"


def blank(match):
    return re.sub(r"[^\n]", " ", match.group())


def code_only(text):
    """The text with comments, string and character literals blanked (lines kept)."""
    text = re.sub(r'(?:u8|u|U|L)?R"([^(\s]*)\((?:.|\n)*?\)\1"', blank, text)
    text = re.sub(r"//[^\n]*", blank, text)
    text = re.sub(r"/\*(?:.|\n)*?\*/", blank, text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', blank, text)
    text = re.sub(r"'(?:\\.|[^'\\\n])+'", blank, text)
    return text


def inside_for_header(code, at):
    """Whether the semicolon at `at` stands inside the parentheses of a for."""
    depth = 0
    for i in range(at - 1, -1, -1):
        c = code[i]
        if c == ")":
            depth += 1
        elif c == "(":
            if depth == 0:
                return re.search(r"\bfor\s*$", code[:i]) is not None
            depth -= 1
        elif c in "{}" or (c == ";" and depth == 0 and not inside_for_header(code, i)):
            return False
    return False


def statement_around(code, at):
    """The statement that holds the co_await at `at`."""
    start, depth = at, 0
    while start > 0:
        c = code[start - 1]
        if c == ")":
            depth += 1
        elif c == "(":
            if depth == 0:
                pass
            else:
                depth -= 1
        elif c in ";{}" and depth == 0:
            # The semicolons of a for's header do not end its statement.
            if not (c == ";" and inside_for_header(code, start - 1)):
                break
        start -= 1
    end, depth = at, 0
    while end < len(code):
        c = code[end]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                break
        elif c == ";" and depth == 0:
            break
        end += 1
    return start, end


def header_end(code, start):
    """For a statement that starts with if/while/switch/for (…), where its condition ends."""
    head = re.match(r"\s*(?:else\s+)?(?:if|while|switch|for)\s*\(", code[start:])
    if not head:
        return None
    depth = 0
    for i in range(start + head.end() - 1, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return start + head.end(), i
    return None


def findings(path):
    code = code_only(open(path, encoding="utf-8").read())
    for match in re.finditer(r"\bco_await\b", code):
        at = match.start()
        start, end = statement_around(code, at)
        header = header_end(code, start)
        if header and header[0] <= at < header[1]:
            condition = code[header[0]:header[1]]
            # The range of a range-for may be awaited: it is a local of its own.
            range_for = code[start:at].lstrip().startswith("for") and ";" not in condition
            if not range_for:
                yield at, "a co_await in a condition: name the answer first"
            continue
        own = code[header[1] + 1:end] if header else code[start:end]
        if re.search(r"\?|&&|\|\|", own):
            yield at, "?:, && or || beside a co_await: choose the operand in a statement before"


def main(folders):
    found = 0
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")) or name == SHOWCASE:
                    continue
                path = os.path.join(root, name)
                text = open(path, encoding="utf-8").read()
                for at, why in findings(path):
                    line = text.count("\n", 0, at) + 1
                    print(f"{path}:{line}: {why} (docs/CONTRIBUTING.md, Coroutines)")
                    found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
