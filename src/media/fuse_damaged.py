#!/usr/bin/python3
"""A FUSE file system that serves one file, read only, whose reads fail
with EIO wherever they touch chosen byte ranges: a scratched disc for the
tests of the salvage, with a loop device over the file standing in for the
drive. Every read reaches it as it was asked for, past the kernel's page
cache (direct_io), as a drive gets the reads a program asks for; with a
log, each read is appended to it as a line "OFFSET COUNT ok" or
"OFFSET COUNT EIO"; with a delay, a read that fails takes that many
seconds, as a drive's own retries do.

Usage: fuse_damaged.py FILE MOUNTPOINT [--log LOG] [--delay SECONDS]
START-END... (stays in the foreground until the mount is unmounted; the
file shows as MOUNTPOINT/NAME, NAME being FILE's last name)."""

import errno
import os
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class Damaged(Operations):
    def __init__(self, path, failing, log, delay):
        self.path = path
        self.name = "/" + os.path.basename(path)
        self.failing = failing
        self.size = os.path.getsize(path)
        self.log = log
        self.delay = delay

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o555, "st_nlink": 2}
        if path != self.name:
            raise FuseOSError(errno.ENOENT)
        return {"st_mode": stat.S_IFREG | 0o444, "st_nlink": 1, "st_size": self.size}

    def readdir(self, path, fh):
        return [".", "..", self.name[1:]]

    def open(self, path, flags):
        if path != self.name:
            raise FuseOSError(errno.ENOENT)
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return 0

    def read(self, path, size, offset, fh):
        end = min(offset + size, self.size)
        failed = any(start < end and stop > offset for start, stop in self.failing)
        if self.log:
            with open(self.log, "a") as log:
                log.write("%d %d %s\n" % (offset, size, "EIO" if failed else "ok"))
        if failed:
            time.sleep(self.delay)
            raise FuseOSError(errno.EIO)
        with open(self.path, "rb") as f:
            f.seek(offset)
            return f.read(end - offset)


def main():
    path, mountpoint = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    log, delay = None, 0.0
    while rest and rest[0].startswith("--"):
        if rest[0] == "--log":
            log = rest[1]
        elif rest[0] == "--delay":
            delay = float(rest[1])
        rest = rest[2:]
    failing = [tuple(int(n) for n in r.split("-")) for r in rest]
    FUSE(Damaged(path, failing, log, delay), mountpoint, foreground=True, ro=True,
         nothreads=True, direct_io=True)


if __name__ == "__main__":
    main()
