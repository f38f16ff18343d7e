#!/usr/bin/python3
"""The fleet test's looks at its users' directories.

  times DIR OUT            every entry's modification and change time, into OUT
  same-times DIR BEFORE    fails unless every entry and time is as BEFORE noted
  originals-back ORIG DIR  fails unless every file of ORIG is in DIR with its bytes
  owned DIR                fails unless every entry below DIR/NAME is NAME's owner's
"""
import json
import os
import pathlib
import sys


def entries(top):
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            yield pathlib.Path(root, name)


def times(top):
    noted = {}
    for path in [pathlib.Path(top), *entries(top)]:
        st = path.lstat()
        noted[str(path)] = [st.st_mtime_ns, st.st_ctime_ns]
    return noted


def main(command, *args):
    if command == "times":
        pathlib.Path(args[1]).write_text(json.dumps(times(args[0])))
        return 0
    if command == "same-times":
        before = json.loads(pathlib.Path(args[1]).read_text())
        now = times(args[0])
        changed = sorted(set(before) ^ set(now)) + [p for p in before if p in now and before[p] != now[p]]
        for path in changed:
            print("changed:", path)
        return 1 if changed else 0
    if command == "originals-back":
        missing = 0
        for original in entries(args[0]):
            if original.is_dir():
                continue
            back = pathlib.Path(args[1], original.relative_to(args[0]))
            if not back.is_file() or back.read_bytes() != original.read_bytes():
                print("not back as it was:", back)
                missing += 1
        return 1 if missing else 0
    if command == "owned":
        wrong = 0
        for user in pathlib.Path(args[0]).iterdir():
            owner = user.lstat().st_uid
            for path in entries(user):
                if path.lstat().st_uid != owner:
                    print(f"{path}: owned by {path.lstat().st_uid}, not {owner}")
                    wrong += 1
        return 1 if wrong else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
