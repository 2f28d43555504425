#!/usr/bin/python3
"""The browser of the end-to-end tests, started by the system's URL opener.

It loads the address it is given and follows the redirects, as a browser
whose user pressed Allow would (the development service is told to approve
at once). It records only the path of each address it was asked to open:
queries carry the connect request's state and challenge.
"""
import os
import sys
import urllib.error
import urllib.parse
import urllib.request


def main(argv):
    if len(argv) != 1:
        return 2
    address = argv[0]
    log = os.environ.get("TOBRIN_E2E_BROWSER_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as out:
            out.write(urllib.parse.urlsplit(address).path + "\n")
    try:
        with urllib.request.urlopen(address, timeout=20) as answer:
            answer.read()
    except (urllib.error.URLError, OSError):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
