// Transport rules shared by every server operation.

import { triggerDownload } from "./download";
import { openProgressSocket, type ProgressMessage } from "./progress";

export const REQUEST_TIMEOUT_MS = 30_000;

export interface RequestOptions {
  method?: "GET" | "POST" | "PUT" | "DELETE";
  body?: string;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

async function failureOf(response: Response): Promise<Error> {
  let detail: unknown;
  try {
    detail = ((await response.json()) as { detail?: unknown } | null)?.detail;
  } catch {
    detail = undefined;
  }
  return new Error(
    typeof detail === "string" && detail !== "" ? detail : `HTTP ${response.status}`,
  );
}

export class Transport {
  baseUrl = "";

  get isConfigured(): boolean {
    return this.baseUrl !== "";
  }

  configure(url: string): void {
    this.baseUrl = url.endsWith("/") ? url.slice(0, -1) : url;
  }

  headers(): Record<string, string> {
    return { "Content-Type": "application/json" };
  }

  /** A JSON request; the time limit covers the whole reply, body included. */
  async request<T>(path: string, options: RequestOptions = {}): Promise<T> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
    try {
      const response = await fetch(this.baseUrl + path, {
        method: options.method ?? "GET",
        body: options.body,
        headers: { ...this.headers(), ...options.headers },
        signal: options.signal ?? controller.signal,
      });
      if (!response.ok) throw await failureOf(response);
      const text = await response.text();
      if (text === "") return undefined as T;
      try {
        return JSON.parse(text) as T;
      } catch {
        throw new Error(`Invalid JSON response from ${path}`);
      }
    } finally {
      clearTimeout(timer);
    }
  }

  /** A multipart upload: the browser sets the content type; no time limit. */
  async upload<T>(path: string, body: FormData): Promise<T> {
    const response = await fetch(this.baseUrl + path, { method: "POST", body });
    if (!response.ok) throw await failureOf(response);
    return (await response.json()) as T;
  }

  /** JSON body with absent values left out. */
  json(value: unknown): string {
    return JSON.stringify(value);
  }

  _triggerDownload(url: string, filename?: string): Promise<void> {
    return triggerDownload(url, filename);
  }

  subscribeProgress(jobId: string, callback: (message: ProgressMessage) => void): () => void {
    return openProgressSocket(this.baseUrl, jobId, callback);
  }
}
