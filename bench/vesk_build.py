"""The vesk binary that a benchmark times: the one given, else a release build
made in build-bench/ beside the sources."""

import os
import subprocess
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent


def vesk_binary(given, fail):
    """The binary at the given path, or a fresh release build; fail(message)
    is called when the given path is no executable."""
    if given:
        path = Path(given).resolve()
        if not os.access(path, os.X_OK):
            fail(f"no vesk binary at {path}")
        return path
    build = REPO / "build-bench"
    print(f"building vesk in {build}", flush=True)
    subprocess.run(["cmake", "-S", str(REPO), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j8", "--target", "vesk"], check=True,
                   stdout=subprocess.DEVNULL)
    return build / "vesk"
