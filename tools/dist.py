#!/usr/bin/python3
"""Makes the source release, PREFIX.tar.xz, of the files git tracks in SOURCE (as they are in
its working tree): sorted by name, owned by 0/0, every time stamp at EPOCH, modes 0644 or
0755 (executable) whatever the umask of the checkout, no git metadata. The same tree gives
the same bytes.

    dist.py SOURCE PREFIX EPOCH OUTPUT_DIR
"""
import io
import lzma
import os
import stat
import subprocess
import sys
import tarfile

GIT_FILES = {".gitignore", ".gitattributes", ".gitmodules"}


def tracked(source: str) -> list[str]:
    out = subprocess.run(["git", "-C", source, "ls-files", "-z"], check=True, capture_output=True).stdout
    # git's own files are no part of the release.
    return sorted({p for p in out.decode("utf-8").split("\0") if p and os.path.basename(p) not in GIT_FILES})


def entry(name: str, kind: bytes, mode: int, epoch: int, size: int = 0) -> tarfile.TarInfo:
    info = tarfile.TarInfo(name)
    info.type, info.mode, info.mtime, info.size = kind, mode, epoch, size
    info.uid = info.gid = 0
    info.uname = info.gname = "root"
    return info


def main() -> int:
    source, prefix, epoch, out_dir = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    files = tracked(source)
    missing = [p for p in files if not os.path.lexists(os.path.join(source, p))]
    if missing:
        sys.exit(f"tracked but not in the working tree: {', '.join(missing)}")
    # Every folder above a file, each once.
    folders = {"/".join(p.split("/")[:i]) for p in files for i in range(1, p.count("/") + 1)}

    body = io.BytesIO()
    with tarfile.open(fileobj=body, mode="w", format=tarfile.GNU_FORMAT) as tar:
        tar.addfile(entry(prefix, tarfile.DIRTYPE, 0o755, epoch))
        for path in sorted(folders | set(files)):
            if path in folders:
                tar.addfile(entry(f"{prefix}/{path}", tarfile.DIRTYPE, 0o755, epoch))
                continue
            full = os.path.join(source, path)
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                info = entry(f"{prefix}/{path}", tarfile.SYMTYPE, 0o777, epoch)
                info.linkname = os.readlink(full)
                tar.addfile(info)
                continue
            mode = 0o755 if st.st_mode & stat.S_IXUSR else 0o644
            with open(full, "rb") as fh:
                data = fh.read()
            tar.addfile(entry(f"{prefix}/{path}", tarfile.REGTYPE, mode, epoch, len(data)), io.BytesIO(data))
    output = os.path.join(out_dir, f"{prefix}.tar.xz")
    packed = lzma.compress(body.getvalue(), format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64, preset=9)
    with open(output + ".part", "wb") as fh:
        fh.write(packed)
    os.replace(output + ".part", output)
    print(f"{output}: {len(files)} files, {len(packed)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
