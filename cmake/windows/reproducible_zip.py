#!/usr/bin/env python3
"""Rewrites a ZIP so that two builds of one version give the same bytes: the entries
in name order, each dated DATE (YYYY-MM-DD, the release date) and nothing else kept
of its file: no extra fields (which hold access and change times), no owner or
permission bits, the same compression. Usage: reproducible_zip.py ZIP DATE"""
import sys
import zipfile

path, date = sys.argv[1], sys.argv[2]
year, month, day = (int(part) for part in date.split("-"))
with zipfile.ZipFile(path) as original:
    entries = [(info.filename, original.read(info)) for info in original.infolist()]
with zipfile.ZipFile(path, "w") as rewritten:
    for name, data in sorted(entries):
        info = zipfile.ZipInfo(name, date_time=(year, month, day, 0, 0, 0))
        info.create_system = 0  # MS-DOS: no Unix permission bits
        info.external_attr = 0
        info.compress_type = zipfile.ZIP_DEFLATED
        rewritten.writestr(info, data, compresslevel=9)
