#!/usr/bin/env python3
"""Editorial ingest, merge and DOCX re-import, run by hand:

    bench/editorial/run.py BUILD_DIR [--seconds 3600] [--parts 12] [--workers 4]

A recording of synthesised speech with a test-pattern video, cut into PARTS overlapping
parts, is dropped into a watch subfolder. Prints the wall time from the last part landing
to the document in "review", against one job of the same audio (the ratio: the parts run
in parallel on the workers); then merge with its four exports (target: well under a
second) and the re-import of an edited DOCX.
"""
import argparse, io, json, os, re, shutil, subprocess, sys, tempfile, time, urllib.request, uuid, zipfile

SENTENCES = [
    "The meeting of the city council will now come to order.",
    "The clerk will call the roll of the members present today.",
    "The first item on the agenda is the budget for the public library.",
    "Is there any discussion on the proposal before the council?",
    "I move that we approve the budget as presented by the committee.",
    "The motion to approve the budget passed with five votes in favour.",
    "The next item concerns the repair of the bridge on the river road.",
    "Members of the public may speak for three minutes each.",
]


def sh(cmd):
    subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def duration(path):
    return float(subprocess.check_output(["soxi", "-D", path]).decode())


class Server:
    def __init__(self, binary, data, workers, extra=()):
        os.makedirs(data, exist_ok=True)
        self.log = open(os.path.join(data, "server.log"), "w+")
        self.proc = subprocess.Popen([binary, "--port", "0", "--data-dir", data, "--workers", str(workers), *extra],
                                     stderr=self.log)
        for _ in range(600):
            self.log.seek(0)
            m = re.search(r"listening on http://127\.0\.0\.1:(\d+)", self.log.read())
            if m:
                self.base = "http://127.0.0.1:" + m.group(1)
                return
            time.sleep(0.05)
        raise SystemExit("server did not start")

    def call(self, method, path, body=None, headers=None):
        data = json.dumps(body).encode() if isinstance(body, (dict, list)) else body
        req = urllib.request.Request(self.base + path, data=data, method=method, headers=headers or {})
        if isinstance(body, (dict, list)):
            req.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(req, timeout=600) as r:
            raw = r.read()
        try:
            return json.loads(raw)
        except ValueError:
            return raw

    def upload(self, path, filename, data):
        boundary = uuid.uuid4().hex
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{filename}\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n").encode() + data + f"\r\n--{boundary}--\r\n".encode()
        return self.call("POST", path, body, {"Content-Type": "multipart/form-data; boundary=" + boundary})

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def make_recording(work, seconds):
    pieces, total, i = [], 0.0, 0
    for n, text in enumerate(SENTENCES):
        raw, out = f"{work}/s{n}-raw.wav", f"{work}/s{n}.wav"
        sh(f'flite -voice {"slt" if n % 2 else "rms"} -t "{text}" -o {raw}')
        sh(f"sox {raw} -r 16000 -c 1 {out} pad 0 1.2")
        pieces.append(out)
    one = f"{work}/round.wav"
    sh("sox " + " ".join(pieces) + " " + one)
    rounds = int(seconds // duration(one)) + 1
    audio = f"{work}/whole.wav"
    sh(f"sox {' '.join([one] * rounds)} {audio} trim 0 {seconds}")
    video = f"{work}/whole.mp4"
    sh(f"ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=5 -i {audio} -shortest -c:v libx264 -preset ultrafast "
       f"-pix_fmt yuv420p -c:a aac {video}")
    return audio, video


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=3600)
    ap.add_argument("--parts", type=int, default=12)
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("--overlap", type=float, default=2.0)
    a = ap.parse_args()
    binary = os.path.join(a.build, "server", "quorvel-server")
    work = tempfile.mkdtemp(prefix="quorvel-editorial-bench-")
    try:
        audio, video = make_recording(work, a.seconds)
        length = (a.seconds + (a.parts - 1) * a.overlap) / a.parts
        parts = []
        for k in range(a.parts):
            start = k * (length - a.overlap)
            out = f"{work}/part{k + 1}.mp4"
            sh(f"ffmpeg -v error -y -ss {start:.3f} -t {length:.3f} -i {video} -c copy {out}")
            parts.append(out)

        root = f"{work}/root"
        os.makedirs(f"{root}/in/Bench Meeting")
        os.makedirs(f"{root}/out")
        server = Server(binary, f"{work}/data", a.workers, ["--watch-root", root])
        config = server.call("GET", "/api/config/watch")
        config.update(enabled=True, infolder=f"{root}/in", outfolder=f"{root}/out", poll_interval=1, editorial_mode=True,
                      editorial_overlap_seconds=a.overlap, preserve_video=True,
                      default_model="pocketsphinx-en-us")
        server.call("PUT", "/api/config/watch", config)
        for p in parts:
            name = os.path.basename(p)
            shutil.copy(p, f"{root}/in/Bench Meeting/.{name}.tmp")
            os.rename(f"{root}/in/Bench Meeting/.{name}.tmp", f"{root}/in/Bench Meeting/{name}")
        landed = time.monotonic()
        doc = None
        while True:
            docs = server.call("GET", "/api/editorial/documents")
            if docs and docs[0]["status"] == "review" and docs[0]["total_segments"] == a.parts:
                doc = docs[0]
                break
            time.sleep(0.5)
        ingest = time.monotonic() - landed

        started = time.monotonic()
        job = server.upload("/api/jobs", "whole.wav", open(audio, "rb").read())
        while server.call("GET", f"/api/jobs/{job['id']}")["status"] not in ("complete", "failed"):
            time.sleep(0.5)
        single = time.monotonic() - started

        segs = server.call("GET", f"/api/editorial/documents/{doc['id']}/segments")
        for s in segs:
            server.call("POST", f"/api/editorial/segments/{s['id']}/claim?editor_name=Bench")
            server.call("POST", f"/api/editorial/segments/{s['id']}/submit-review",
                        {"editor_name": "Bench", "segments": s["transcript_segments"]})
        t0 = time.monotonic()
        reply = server.call("POST", f"/api/editorial/documents/{doc['id']}/merge")
        merge = time.monotonic() - t0
        docx = server.call("GET", f"/api/editorial/documents/{doc['id']}/download/{reply['export_files']['docx']}")

        # Edit as a word processor would: reword, join two paragraphs, drop one, add one.
        zin = zipfile.ZipFile(io.BytesIO(docx))
        xml = zin.read("word/document.xml").decode()
        paras = re.findall(r"<w:p>.*?</w:p>", xml)
        xml = xml.replace(paras[3], "", 1).replace(paras[1] + paras[2], paras[1][:-6] + re.sub(r"^<w:p>|<w:r><w:rPr><w:b/></w:rPr><w:t[^>]*>\[[^]]*\] </w:t></w:r>", "", paras[2]), 1)
        xml = xml.replace("budget", "spending plan")
        xml = xml.replace(paras[10], paras[10] + "<w:p><w:r><w:t>[Treasurer] An entirely new remark</w:t></w:r></w:p>", 1)
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w") as zout:
            for item in zin.infolist():
                zout.writestr(item, xml if item.filename == "word/document.xml" else zin.read(item.filename))
        t0 = time.monotonic()
        imported = server.upload(f"/api/editorial/documents/{doc['id']}/upload-docx?editor_name=Bench", "edited.docx",
                                 out.getvalue())
        reparse = time.monotonic() - t0
        server.stop()

        print(f"audio {a.seconds:.0f} s in {a.parts} parts of {length:.1f} s ({a.overlap} s overlap), {a.workers} workers")
        print(f"last part landed -> document in review: {ingest:.1f} s")
        print(f"one job of the same audio:              {single:.1f} s")
        print(f"ratio parts / single job:               {ingest / single:.2f} (parallel parts: below 1)")
        print(f"merge + DOCX/SRT/VTT/TXT exports:       {merge * 1000:.0f} ms (target: well under 1000 ms); "
              f"{len(paras)} paragraphs")
        print(f"edited DOCX re-import:                  {reparse * 1000:.0f} ms; {imported['total_segments']} lines")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
