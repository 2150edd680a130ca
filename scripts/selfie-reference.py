#!/usr/bin/env python3
"""Reference masks from the segmentation model's own runtime.

Usage: selfie-reference.py OUT_DIR NAME=CLIP@SECONDS [...]

For each frame: ffmpeg takes the frame at SECONDS from CLIP and fits it,
aspect kept and letterboxed in black, to the model's input (256x144 for
pictures wider than 4:3, else 256x256), written as OUT_DIR/NAME.png. The
package's runtime (selfie_segmentation.js, from the npm package the build
fetches) then segments that picture in headless Chromium, one page a frame,
served from 127.0.0.1 with no other network; its mask is written as
OUT_DIR/NAME.mask.png (8-bit grey). Needs ffmpeg, chromium (on PATH or in
$CHROMIUM) and the package (build/models/..., or $SELFIE_PACKAGE_DIR).
"""
import base64
import functools
import glob
import http.server
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def write_png(path, width, height, channels, data):
    """A PNG of 8-bit grey (1) or RGB (3) rows, top row first."""
    kind = {1: 0, 3: 2}[channels]
    stride = width * channels
    raw = b"".join(b"\0" + data[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def package_dir():
    found = os.environ.get("SELFIE_PACKAGE_DIR")
    if not found:
        hits = sorted(glob.glob(os.path.join(ROOT, "build*", "models", "selfie_segmentation-*", "package")))
        found = hits[0] if hits else None
    if not found or not os.path.exists(os.path.join(found, "selfie_segmentation.js")):
        sys.exit("selfie-reference: no package; build once (it fetches it) or set SELFIE_PACKAGE_DIR")
    return found


def chromium():
    exe = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not exe:
        sys.exit("selfie-reference: chromium not found (apt-get install chromium, or set CHROMIUM)")
    return exe


def model_size(clip):
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", clip], check=True, capture_output=True, text=True)
    w, h = (int(v) for v in probe.stdout.strip().split(",")[:2])
    return (256, 144, 1) if w * 3 > h * 4 else (256, 256, 0)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as site:
        shutil.copytree(package_dir(), os.path.join(site, "pkg"))
        shutil.copy(os.path.join(HERE, "selfie-reference", "page.html"), site)
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        handler = functools.partial(Quiet, directory=site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        port = server.server_address[1]
        browser = chromium()
        for spec in sys.argv[2:]:
            m = re.fullmatch(r"([\w.-]+)=(.+)@([\d.]+)", spec)
            if not m:
                sys.exit("selfie-reference: '%s' is not NAME=CLIP@SECONDS" % spec)
            name, clip, seconds = m.groups()
            w, h, model = model_size(clip)
            fit = "scale=%d:%d:force_original_aspect_ratio=decrease,pad=%d:%d:(ow-iw)/2:(oh-ih)/2:black" % (w, h, w, h)
            rgb = subprocess.run(["ffmpeg", "-v", "error", "-ss", seconds, "-i", clip, "-frames:v", "1", "-vf", fit,
                                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
            if len(rgb) != w * h * 3:
                sys.exit("selfie-reference: no frame at %s s of %s" % (seconds, clip))
            write_png(os.path.join(site, name + ".png"), w, h, 3, rgb)
            shutil.copy(os.path.join(site, name + ".png"), os.path.join(out, name + ".png"))
            profile = tempfile.mkdtemp(prefix="chromium-")
            args = [browser, "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                    "--no-first-run", "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--user-data-dir=" + profile, "--virtual-time-budget=60000", "--dump-dom",
                    "http://127.0.0.1:%d/page.html?image=%s.png&model=%d" % (port, name, model)]
            if hasattr(os, "geteuid") and os.geteuid() == 0:
                args.insert(1, "--no-sandbox")
            dom = subprocess.run(args, capture_output=True, text=True, timeout=300).stdout
            shutil.rmtree(profile, ignore_errors=True)
            found = re.search(r'<pre id="mask">(\d+)x(\d+):([A-Za-z0-9+/=]*)</pre>', dom)
            if not found:
                error = re.search(r'<pre id="mask">([^<]*)</pre>', dom)
                sys.exit("selfie-reference: %s: %s" % (name, error.group(1) if error else "no result"))
            mw, mh = int(found.group(1)), int(found.group(2))
            rgba = base64.b64decode(found.group(3))
            # The mask's confidence is its alpha (the colour is premultiplied by it).
            write_png(os.path.join(out, name + ".mask.png"), mw, mh, 1, rgba[3::4])
            print("%s: %s at %s s, %dx%d, model %s" % (name, os.path.basename(clip), seconds, mw, mh,
                                                   "landscape" if model else "square"))
        server.shutdown()


if __name__ == "__main__":
    main()
