#!/usr/bin/env python3
"""Writes into NEW the next version of the game whose content is in OLD (as make_package.py
writes it), the same bytes on every run, changed a few percent in the ways real updates change
a game: small edits scattered in a large file, blocks of another replaced, data inserted into a
third (shifting all that follows), words changed and paragraphs added in texts, new files, and
small files removed and renamed. Unchanged files are hard links of OLD's. Prints the bytes of
NEW.

usage: make_update.py OLD NEW
"""
import os
import random
import shutil
import sys

MIB = 1 << 20


def main():
    old, new = sys.argv[1], sys.argv[2]
    rng = random.Random(20250104)
    shutil.copytree(old, new, copy_function=os.link)

    def rewrite(name, change):
        path = os.path.join(new, name)
        with open(path, "rb") as data:
            content = bytearray(data.read())
        mode = os.stat(path).st_mode
        os.unlink(path)  # a hard link of the old version's file
        with open(path, "wb") as out:
            out.write(change(content))
        os.chmod(path, mode)

    def scattered(content):
        for _ in range(400):
            at = rng.randrange(len(content) - 16)
            content[at : at + 16] = rng.randbytes(16)
        return content

    def replaced(content):
        block = max(len(content) // 40, 4096)
        for part in (0.2, 0.5, 0.8):
            at = int(len(content) * part)
            content[at : at + block] = rng.randbytes(block)
        return content

    def inserted(content):
        at = len(content) // 3
        return content[:at] + rng.randbytes(max(len(content) // 50, 1024)) + content[at:]

    def edited_text(content):
        words = content.split(b" ")
        for _ in range(300):
            words[rng.randrange(len(words))] = b"changed"
        for _ in range(5):
            at = rng.randrange(len(words))
            words[at:at] = [b"added"] * 2000
        return b" ".join(words)

    rewrite("bin/game", lambda content: content.replace(b"bench", b"bench 1.1"))
    rewrite("assets/random-0.pak", scattered)
    rewrite("assets/random-1.pak", replaced)
    rewrite("assets/random-2.pak", inserted)
    for number in range(4):
        rewrite(f"text/chapter-{number:02}.txt", edited_text)
    # The last chapter renamed, small files removed and renamed, new ones added.
    os.rename(os.path.join(new, "text/chapter-13.txt"), os.path.join(new, "text/epilogue.txt"))
    small = sorted(os.path.join(folder, name) for folder, _, names in os.walk(os.path.join(new, "small")) for name in names)
    for path in small[::40]:
        os.unlink(path)
    for path in small[1::40]:
        os.rename(path, path + ".renamed")
    with open(os.path.join(new, "assets/new-music.ogg"), "wb") as out:
        out.write(rng.randbytes(int(2 * MIB * len(small) / 3000)))
    for number in range(30):
        os.makedirs(os.path.join(new, "small/new"), exist_ok=True)
        with open(os.path.join(new, f"small/new/{number:02}.dat"), "wb") as out:
            out.write(rng.randbytes(rng.randint(256, 16 * 1024)))

    print(sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(new) for name in names))


if __name__ == "__main__":
    main()
