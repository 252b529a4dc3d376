#!/usr/bin/env python3
"""Rewrites a zip so that the same files give the same bytes on any machine,
for any user and at any time: its entries in the order of their names (cpack
takes them in the order the file system lists them), each dated EPOCH
(seconds, UTC; a zip holds no earlier date than 1980), with mode 644, or 755
for a folder or an executable, and no owner, extra field or comment,
deflated at level 9. Without an EPOCH each entry keeps its date.

    normalise_zip.py ZIP [EPOCH]
"""
import os
import sys
import time
import zipfile

FIRST_DATE = 315532800  # 1980-01-01 00:00:00 UTC


def main(argv):
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[2] and not argv[2].isdigit()):
        sys.exit("usage: normalise_zip.py ZIP [EPOCH]")
    path = argv[1]
    epoch = argv[2] if len(argv) == 3 and argv[2] else None
    with zipfile.ZipFile(path) as source:
        entries = [(info, b"" if info.is_dir() else source.read(info)) for info in source.infolist()]
    entries.sort(key=lambda entry: entry[0].filename.encode())
    names = [info.filename for info, _ in entries]
    if len(set(names)) != len(names):
        sys.exit(f"{path}: an entry is there twice")
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w") as out:
        for old, data in entries:
            date = time.gmtime(max(int(epoch), FIRST_DATE))[:6] if epoch else old.date_time
            info = zipfile.ZipInfo(old.filename, date)
            info.create_system = 3  # Unix: the modes below are read
            if old.is_dir():
                info.external_attr = (0o40755 << 16) | 0x10  # and MS-DOS's directory bit
                out.writestr(info, b"", compress_type=zipfile.ZIP_STORED)
            else:
                executable = (old.external_attr >> 16) & 0o111
                info.external_attr = (0o100755 if executable else 0o100644) << 16
                out.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(partial, path)


if __name__ == "__main__":
    main(sys.argv)
