import { describe, expect, it, vi } from "vitest";
import type { JobOptions } from "../api/operations/jobs";
import { deferred } from "../test/deferred";
import { jobOptionsOf, submitFiles, UPLOAD_SIZE_LIMIT, type SubmitSteps } from "./submitFiles";

function fileOf(name: string, size: number): File {
  const file = new File(["x"], name, { type: "audio/wav" });
  Object.defineProperty(file, "size", { value: size });
  return file;
}

const OPTIONS: JobOptions = { model: "base", diarize: true, output_formats: ["json"] };

/** Steps that record every call, in order, into one log. */
function recorder(submit: (file: File) => Promise<unknown> = async () => ({})) {
  const log: string[] = [];
  const errors: (string | null)[] = [];
  const steps: SubmitSteps = {
    submitJob: vi.fn(async (file: File) => {
      log.push(`submit ${file.name}`);
      return submit(file);
    }),
    refreshJobs: vi.fn(async () => {
      log.push("refresh");
    }),
    setError: (message) => {
      errors.push(message);
      log.push(`error ${message}`);
    },
    setUploading: (flag) => log.push(`uploading ${flag}`),
  };
  return { log, errors, steps };
}

describe("submitFiles", () => {
  it.each([
    ["exactly the limit", UPLOAD_SIZE_LIMIT, ["submit big.wav"], null],
    ["one byte over", UPLOAD_SIZE_LIMIT + 1, [], 'File "big.wav" exceeds the 5 GB limit'],
  ])("a file of %s", async (_, size, submitted, message) => {
    const { log, errors, steps } = recorder();
    await submitFiles([fileOf("big.wav", size)], OPTIONS, steps);
    expect(log.filter((entry) => entry.startsWith("submit"))).toEqual(submitted);
    expect(errors.at(-1)).toBe(message);
  });

  it("skips an oversized middle file of three and refreshes once, after the last", async () => {
    const { log, steps } = recorder();
    const files = [fileOf("a.wav", 10), fileOf("b.mkv", UPLOAD_SIZE_LIMIT + 1), fileOf("c.mp3", 10)];
    await submitFiles(files, OPTIONS, steps);
    expect(log).toEqual([
      "error null",
      "uploading true",
      "submit a.wav",
      'error File "b.mkv" exceeds the 5 GB limit',
      "submit c.mp3",
      "refresh",
      "uploading false",
    ]);
    expect(steps.submitJob).toHaveBeenCalledWith(files[0], OPTIONS);
  });

  it("starts the next upload only when the previous one has answered", async () => {
    const first = deferred<unknown>();
    const { log, steps } = recorder((file) => (file.name === "a.wav" ? first.promise : Promise.resolve({})));
    const done = submitFiles([fileOf("a.wav", 1), fileOf("b.wav", 1)], OPTIONS, steps);
    await Promise.resolve();
    await Promise.resolve();
    expect(log.filter((e) => e.startsWith("submit"))).toEqual(["submit a.wav"]);
    first.resolve({});
    await done;
    expect(log.filter((e) => e.startsWith("submit"))).toEqual(["submit a.wav", "submit b.wav"]);
  });

  it.each([
    ["the later of two failures wins", ["boom one", "boom two", null], "boom two"],
    ["a success does not clear an earlier failure", ["boom one", null, null], "boom one"],
    ["a failure without a message", [new Error(""), null, null], "Upload failed"],
    ["a thrown non-error", ["plain text thrown", null, null], "Upload failed"],
  ] as const)("%s", async (_, outcomes, banner) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const names = ["a.wav", "b.wav", "c.wav"];
    const { errors, steps } = recorder(async (file) => {
      const outcome = outcomes[names.indexOf(file.name)];
      if (outcome === null) return {};
      if (outcome instanceof Error) throw outcome;
      if (outcome === "plain text thrown") throw outcome;
      throw new Error(outcome);
    });
    await submitFiles(names.map((n) => fileOf(n, 1)), OPTIONS, steps);
    expect(errors.filter((e) => e !== null).at(-1)).toBe(banner);
    expect(steps.submitJob).toHaveBeenCalledTimes(3);
    expect(console.error).toHaveBeenCalledWith("Upload failed:", expect.anything());
  });
});

describe("jobOptionsOf", () => {
  it.each([
    [
      "empty texts and no count are left out",
      { model: "base", diarize: false, language: "", numSpeakers: undefined, outputTemplate: "" },
      { model: "base", diarize: false, language: undefined, num_speakers: undefined, output_name_template: undefined },
    ],
    [
      "texts are passed exactly as typed",
      { model: "small", diarize: true, language: " de", numSpeakers: 25, outputTemplate: "{original}_{date} " },
      { model: "small", diarize: true, language: " de", num_speakers: 25, output_name_template: "{original}_{date} " },
    ],
  ])("%s", (_, page, expected) => {
    expect(jobOptionsOf(page, ["srt", "json"])).toEqual({ ...expected, output_formats: ["srt", "json"] });
  });
});
