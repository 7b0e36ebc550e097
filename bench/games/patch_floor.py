#!/usr/bin/env python3
"""The fewest bytes an update from OLD to NEW (two unpacked versions of a game) could travel
in with the usual tool: each file of NEW changed at its path as `zstd --patch-from=OLD_FILE
--long=31 -3`, each new file (in OLD under no name) as `zstd -3`; unchanged and renamed files
cost nothing. Prints the total bytes and what the files were.

usage: patch_floor.py OLD NEW
"""
import hashlib
import os
import subprocess
import sys


def files_of(root):
    return {
        os.path.relpath(os.path.join(folder, name), root)
        for folder, _, names in os.walk(root)
        for name in names
    }


def digest(path):
    with open(path, "rb") as data:
        return hashlib.file_digest(data, "blake2b").hexdigest()


def compressed_size(arguments):
    run = subprocess.run(["zstd", "-q", "-c", *arguments], stdout=subprocess.PIPE, check=True)
    return len(run.stdout)


def main():
    old, new = sys.argv[1], sys.argv[2]
    old_files = files_of(old)
    old_digests = {digest(os.path.join(old, path)) for path in old_files}
    total = changed = fresh = renamed = 0
    for path in sorted(files_of(new)):
        new_path = os.path.join(new, path)
        if path in old_files:
            old_path = os.path.join(old, path)
            if digest(old_path) == digest(new_path):
                continue
            total += compressed_size(["-3", "--long=31", f"--patch-from={old_path}", new_path])
            changed += 1
        elif digest(new_path) in old_digests:
            renamed += 1
        else:
            total += compressed_size(["-3", new_path])
            fresh += 1
    print(total, changed, fresh, renamed)


if __name__ == "__main__":
    main()
