#!/usr/bin/env python3
"""Release files of the updater: full archives, delta files and signatures.

  update-release.py pack <tree> <version> <out.tar.gz>
      A gzip-compressed ustar archive of the tree's entries, with the version file
      ".vexo-version" holding <version>. Symbolic links are refused: Windows makes them only
      with a privilege, so a release that holds one could not install there.
  update-release.py delta <old-tree> <new-tree> <from> <version> <out.delta>
      A "vexo delta 1" file that rebuilds <new-tree> (with its version file) from <old-tree>:
      unchanged files copied, changed files as binary patches made by Debian's bsdiff 4.3,
      new files as raw DEFLATE.
  update-release.py patch <bsdiff-patch> <out>
      One bsdiff 4.3 patch in the delta format: its controls as varints, its three bzip2
      streams as raw DEFLATE.
  update-release.py sign <private-key.pem> <file>
      The standard Base64 of the Ed25519 signature of the file's SHA-256 digest
      (python3-cryptography).
"""
import bz2
import hashlib
import io
import json
import os
import struct
import subprocess
import sys
import tarfile
import tempfile
import zlib

VERSION_FILE = ".vexo-version"


def uvarint(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def svarint(v):
    return uvarint(((v << 1) ^ (v >> 63)) & 0xFFFFFFFFFFFFFFFF)


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def offtin(b):
    """bsdiff's sign-and-magnitude 64-bit integers."""
    v = int.from_bytes(b[:8], "little")
    return -(v & 0x7FFFFFFFFFFFFFFF) if v & (1 << 63) else v


def convert_patch(patch):
    if patch[:8] != b"BSDIFF40":
        sys.exit("not a bsdiff 4.3 patch")
    ctrl_len, diff_len = offtin(patch[8:16]), offtin(patch[16:24])
    body = patch[32:]
    ctrl = bz2.decompress(body[:ctrl_len])
    diff = bz2.decompress(body[ctrl_len:ctrl_len + diff_len])
    extra = bz2.decompress(body[ctrl_len + diff_len:])
    triples = bytearray()
    count = 0
    for i in range(0, len(ctrl), 24):
        add, copy, seek = offtin(ctrl[i:i + 8]), offtin(ctrl[i + 8:i + 16]), offtin(ctrl[i + 16:i + 24])
        triples += uvarint(add) + uvarint(copy) + svarint(seek)
        count += 1
    c, d, e = deflate(bytes(triples)), deflate(diff), deflate(extra)
    return uvarint(count) + uvarint(len(c)) + uvarint(len(d)) + c + d + e


def bsdiff(old, new):
    with tempfile.TemporaryDirectory() as t:
        p = os.path.join(t, "patch")
        subprocess.run(["bsdiff", old, new, p], check=True)
        return convert_patch(open(p, "rb").read())


def walk(tree):
    """Relative slash-separated paths of a tree, parents before children, sorted."""
    out = []
    for root, dirs, files in os.walk(tree):
        dirs.sort()
        for name in sorted(dirs + files):
            full = os.path.join(root, name)
            rel = os.path.relpath(full, tree).replace(os.sep, "/")
            if os.path.islink(full):
                sys.exit(f"{rel}: symbolic links cannot be released (Windows makes them only with a privilege)")
            out.append(rel)
    return sorted(out, key=lambda r: r.split("/"))


def pack(tree, version, out):
    names = [n for n in walk(tree) if n != VERSION_FILE]
    with open(out, "wb") as f, tarfile.open(fileobj=f, mode="w:gz", format=tarfile.USTAR_FORMAT) as t:
        data = (version + "\n").encode()
        info = tarfile.TarInfo(VERSION_FILE)
        info.size, info.mode = len(data), 0o644
        t.addfile(info, io.BytesIO(data))
        for rel in names:
            t.add(os.path.join(tree, rel), arcname=rel, recursive=False)


def delta(old, new, frm, version, out):
    entries, blocks = [], []
    vdata = (version + "\n").encode()
    entries.append({"path": VERSION_FILE, "size": len(vdata), "sha256": hashlib.sha256(vdata).hexdigest()})
    blocks.append(deflate(vdata))
    entries[-1]["data"] = len(blocks[-1])
    for rel in walk(new):
        if rel == VERSION_FILE:
            continue
        full = os.path.join(new, rel)
        if os.path.isdir(full):
            entries.append({"path": rel, "dir": True})
            continue
        data = open(full, "rb").read()
        e = {"path": rel, "mode": os.stat(full).st_mode & 0o777, "size": len(data),
             "sha256": hashlib.sha256(data).hexdigest()}
        prev = os.path.join(old, rel)
        if os.path.isfile(prev) and not os.path.islink(prev):
            e["from"] = rel
            if open(prev, "rb").read() != data:
                blocks.append(bsdiff(prev, full))
                e["data"] = len(blocks[-1])
        else:
            blocks.append(deflate(data))
            e["data"] = len(blocks[-1])
        entries.append({k: v for k, v in e.items() if v not in (0, "", False)} | {"path": rel})
    index = deflate(json.dumps({"from": frm, "version": version, "entries": entries},
                               separators=(",", ":")).encode())
    with open(out, "wb") as f:
        f.write(b"vexo delta 1\n" + uvarint(len(index)) + index + b"".join(blocks))


def sign(key, path):
    import base64
    from cryptography.hazmat.primitives.serialization import load_pem_private_key
    k = load_pem_private_key(open(key, "rb").read(), password=None)
    digest = hashlib.sha256(open(path, "rb").read()).digest()
    print(base64.b64encode(k.sign(digest)).decode())


def main(argv):
    if len(argv) == 5 and argv[1] == "pack":
        pack(argv[2], argv[3], argv[4])
    elif len(argv) == 7 and argv[1] == "delta":
        delta(*argv[2:7])
    elif len(argv) == 4 and argv[1] == "patch":
        open(argv[3], "wb").write(convert_patch(open(argv[2], "rb").read()))
    elif len(argv) == 4 and argv[1] == "sign":
        sign(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
