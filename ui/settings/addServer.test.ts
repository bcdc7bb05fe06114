import { describe, expect, it } from "vitest";
import type { BackendServer } from "../api/useAppStore";
import { newBackendServer } from "./addServer";

const entry = (priority: number): BackendServer => ({
  id: `e${priority}`, name: `n${priority}`, url: `http://h${priority}:8765`, enabled: true, priority,
});

describe("adding a server", () => {
  it.each([
    ["host from the URL, one trailing / removed", "", "http://gpu2:8765/", [], { name: "gpu2", url: "http://gpu2:8765", priority: 1 }],
    ["typed name trimmed, URL trimmed", "  Lab box ", "  http://192.168.1.20:8765  ", [entry(1)], { name: "Lab box", url: "http://192.168.1.20:8765", priority: 2 }],
    ["only one trailing / removed", "", "http://gpu3:8765//", [], { name: "gpu3", url: "http://gpu3:8765/", priority: 1 }],
    ["a name of blanks falls back to the host", "   ", "http://localhost:9000", [], { name: "localhost", url: "http://localhost:9000", priority: 1 }],
    ["not a URL at all: the trimmed text", "", "  not a url ", [], { name: "not a url", url: "not a url", priority: 1 }],
    ["a scheme-like text without a host: the text", "", "gpu2:8765", [], { name: "gpu2:8765", url: "gpu2:8765", priority: 1 }],
    ["priority counts entries, not the highest priority", "", "http://x:1", [entry(2), entry(3)], { name: "x", url: "http://x:1", priority: 3 }],
  ])("%s", (_n, name, url, existing, expected) => {
    expect(newBackendServer(existing, name, url, "id-1")).toEqual({ id: "id-1", enabled: true, ...expected });
  });

  it.each([[""], ["   "], ["\t\n"]])("a URL of %j adds nothing", (url) => {
    expect(newBackendServer([], "Name", url, "id")).toBeNull();
  });
});
