#!/usr/bin/env python3
"""Compresses a file as `gzip -9n` does, so that the same input always gives
the same bytes: no file name and no time stamp in the header.

    gzip_file.py IN OUT.gz
"""
import gzip
import sys


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: gzip_file.py IN OUT.gz")
    with open(argv[1], "rb") as f:
        data = f.read()
    with open(argv[2], "wb") as raw, gzip.GzipFile(filename="", mode="wb", compresslevel=9,
                                                   fileobj=raw, mtime=0) as out:
        out.write(data)


if __name__ == "__main__":
    main(sys.argv)
