"""The command line of a menu entry, read as desktop entries are read.

    desktop_exec.py ENTRY     prints the Exec= key's arguments, one a line

Exec= is a string value (\\s \\n \\t \\r \\\\ are its escapes), whose
arguments are split at spaces; an argument holding a space or one of
" ' \\ > < ~ | & ; $ * ? # ( ) ` is quoted in whole in double quotes,
within which " ` $ \\ take a backslash. %% is a literal %, and the file and
URL field codes stand for nothing here (no file is given). The program is
named by an absolute path or by a bare name looked up on the PATH; any
other form is refused, as is anything that breaks the rules above.
"""
import sys

RESERVED = set(" \t\n\"'\\><~|&;$*?#()`")
FIELD_CODES = set("fFuUdDnNvmick")


def fail(message):
    sys.exit(f"desktop_exec: {message}")


def exec_value(path):
    section = None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif section == "Desktop Entry" and line.split("=", 1)[0].strip() == "Exec":
                return line.split("=", 1)[1].lstrip(" ")
    fail(f"{path}: no Exec key in [Desktop Entry]")


def unescape_string(value):
    out, i = [], 0
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        c = value[i]
        if c == "\\":
            if i + 1 >= len(value) or value[i + 1] not in escapes:
                fail(f"a string escape that is none: {value!r}")
            out.append(escapes[value[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def field_codes(argument, quoted):
    out, i = [], 0
    while i < len(argument):
        c = argument[i]
        if c != "%":
            out.append(c)
            i += 1
            continue
        code = argument[i + 1] if i + 1 < len(argument) else ""
        if code == "%":
            out.append("%")
        elif code in FIELD_CODES and code and not quoted:
            pass
        else:
            fail(f"field code %{code} not allowed here: {argument!r}")
        i += 2
    return "".join(out)


def split_arguments(command):
    arguments, i = [], 0
    while i < len(command):
        if command[i] == " ":
            i += 1
            continue
        if command[i] == '"':
            i += 1
            argument = []
            while True:
                if i >= len(command):
                    fail(f"an unterminated quote: {command!r}")
                c = command[i]
                if c == '"':
                    i += 1
                    break
                if c == "\\":
                    if i + 1 >= len(command) or command[i + 1] not in '"`$\\':
                        fail(f"a backslash before nothing to escape in quotes: {command!r}")
                    argument.append(command[i + 1])
                    i += 2
                    continue
                argument.append(c)
                i += 1
            if i < len(command) and command[i] != " ":
                fail(f"a quoted argument is not whole: {command!r}")
            arguments.append(field_codes("".join(argument), quoted=True))
        else:
            start = i
            while i < len(command) and command[i] != " ":
                if command[i] in RESERVED:
                    fail(f"{command[i]!r} unquoted: {command!r}")
                i += 1
            argument = field_codes(command[start:i], quoted=False)
            if argument:
                arguments.append(argument)
    return arguments


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: desktop_exec.py ENTRY")
    arguments = split_arguments(unescape_string(exec_value(sys.argv[1])))
    if not arguments:
        fail("Exec names no program")
    program = arguments[0]
    if not program.startswith("/") and "/" in program:
        fail(f"the program is neither an absolute path nor a bare name: {program!r}")
    for argument in arguments:
        print(argument)


if __name__ == "__main__":
    main()
