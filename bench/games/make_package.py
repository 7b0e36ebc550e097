#!/usr/bin/env python3
"""Writes the content of the games bench's package into FOLDER, the same bytes on every run:
at SCALE 1, about 130 MiB of random data in four large files, 140 MiB of compressible text in
fourteen, and 3,000 small files (a quarter of them random, the rest text) in thirty folders,
with the launch program in bin/game. Prints the bytes written, as installed_size counts them.

usage: make_package.py FOLDER [SCALE]
"""
import os
import random
import sys

MIB = 1 << 20


def text(rng, vocabulary, size):
    words = rng.choices(vocabulary, k=size // 6 + 16)
    return " ".join(words).encode()[:size]


def main():
    folder = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    rng = random.Random(20240611)
    vocabulary = ["".join(rng.choices("abcdefghijklmnopqrstuvwxyzéè", k=rng.randint(2, 9))) for _ in range(5000)]
    written = 0

    def write(name, data, mode=0o644):
        nonlocal written
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        os.chmod(path, mode)
        written += len(data)

    write("bin/game", b"#!/bin/sh\necho bench\n", 0o755)
    for number, mib in enumerate((48, 40, 26, 16)):
        write(f"assets/random-{number}.pak", rng.randbytes(int(mib * MIB * scale)))
    for number in range(14):
        write(f"text/chapter-{number:02}.txt", text(rng, vocabulary, int(10 * MIB * scale)))
    for number in range(max(30, int(3000 * scale))):
        size = rng.randint(256, 16 * 1024)
        data = rng.randbytes(size) if number % 4 == 0 else text(rng, vocabulary, size)
        write(f"small/{number % 30:02}/{number:04}.dat", data)
    print(written)


if __name__ == "__main__":
    main()
