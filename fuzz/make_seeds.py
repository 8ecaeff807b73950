#!/usr/bin/env python3
"""Writes the seed corpus of fuzz-inflate: raw Deflate streams (no zlib
wrapper) of text, binary and already-compressed data at several levels and
strategies, plus a few small hand-made streams.

usage: make_seeds.py OUTPUT_DIR SOURCE_DIR
"""
import os
import sys
import zlib

MAX_INPUT = 48 * 1024  # raw data per seed: streams stay well under -max_len


def raw_deflate(data, level, strategy=zlib.Z_DEFAULT_STRATEGY):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return compressor.compress(data) + compressor.flush()


def main():
    out_dir, source_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    text = b""
    for name in sorted(os.listdir(os.path.join(source_dir, "inflate"))):
        path = os.path.join(source_dir, "inflate", name)
        if not os.path.isfile(path):  # inflate/x86 and any other folder
            continue
        with open(path, "rb") as f:
            text += f.read()
    with open(sys.executable, "rb") as f:
        binary = f.read(MAX_INPUT)
    samples = {
        "text": text[:MAX_INPUT],
        "binary": binary,
        "compressed": raw_deflate(text, 9)[:MAX_INPUT],
        "run": b"A" * 5000 + b"AB" * 3000,
        "small": b"hello, hello, hello",
    }
    settings = [
        ("l0", 0, zlib.Z_DEFAULT_STRATEGY),
        ("l1", 1, zlib.Z_DEFAULT_STRATEGY),
        ("l6", 6, zlib.Z_DEFAULT_STRATEGY),
        ("l9", 9, zlib.Z_DEFAULT_STRATEGY),
        ("fixed", 6, zlib.Z_FIXED),
        ("huffman", 6, zlib.Z_HUFFMAN_ONLY),
        ("rle", 6, zlib.Z_RLE),
    ]
    count = 0
    for sample_name, data in samples.items():
        for setting_name, level, strategy in settings:
            stream = raw_deflate(data, level, strategy)
            with open(os.path.join(out_dir, f"{sample_name}-{setting_name}.deflate"), "wb") as f:
                f.write(stream)
            count += 1
    # Hand-made: an empty fixed block (final), an empty stored block.
    hand = {
        "empty-fixed": bytes([0x03, 0x00]),
        "empty-stored": bytes([0x01, 0x00, 0x00, 0xFF, 0xFF]),
    }
    for name, stream in hand.items():
        with open(os.path.join(out_dir, name + ".deflate"), "wb") as f:
            f.write(stream)
        count += 1
    print(f"{count} seeds in {out_dir}")


if __name__ == "__main__":
    main()
