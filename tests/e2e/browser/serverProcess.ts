// Starts and stops a real quorvel-server on a free loopback port with a temporary data folder.

import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createServer, type AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const REPO = fileURLToPath(new URL("../../..", import.meta.url));
const START_TIMEOUT_MS = 20_000;

export function serverBinary(): string {
  return process.env.QUORVEL_SERVER_BIN ?? join(REPO, "build/server/quorvel-server");
}

/** A loopback port nobody listens on at the moment of asking. */
export async function freePort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((ready) => probe.listen(0, "127.0.0.1", ready));
  const { port } = probe.address() as AddressInfo;
  await new Promise<void>((done) => probe.close(() => done()));
  return port;
}

async function answersHealth(url: string): Promise<boolean> {
  try {
    return (await fetch(`${url}/api/health`)).ok;
  } catch {
    return false;
  }
}

export class ServerProcess {
  private child: ChildProcess | undefined;
  private log = "";
  readonly dataDir = mkdtempSync(join(tmpdir(), "quorvel-e2e-"));

  private constructor(
    readonly port: number,
    private readonly extraArgs: readonly string[] = [],
  ) {}

  /** `extraArgs` go to the server after the port and data folder (for example --watch-root). */
  static async create(extraArgs: readonly string[] = []): Promise<ServerProcess> {
    const server = new ServerProcess(await freePort(), extraArgs);
    await server.start();
    return server;
  }

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  async start(): Promise<void> {
    const binary = serverBinary();
    if (!existsSync(binary)) {
      throw new Error(`quorvel-server not found at ${binary}; build it or set QUORVEL_SERVER_BIN`);
    }
    const args = ["--host", "127.0.0.1", "--port", String(this.port), "--data-dir", this.dataDir, ...this.extraArgs];
    const child = spawn(binary, args, { stdio: ["ignore", "pipe", "pipe"] });
    this.child = child;
    child.stdout?.on("data", (chunk) => (this.log += chunk));
    child.stderr?.on("data", (chunk) => (this.log += chunk));
    const deadline = Date.now() + START_TIMEOUT_MS;
    while (Date.now() < deadline) {
      if (child.exitCode !== null) break;
      if (await answersHealth(this.url)) return;
      await new Promise((wait) => setTimeout(wait, 100));
    }
    await this.stop();
    throw new Error(`quorvel-server did not answer on ${this.url}:\n${this.log}`);
  }

  async stop(): Promise<void> {
    const child = this.child;
    this.child = undefined;
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise<void>((done) => child.once("exit", () => done()));
    child.kill("SIGTERM");
    const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
    await exited;
    clearTimeout(timer);
  }

  async dispose(): Promise<void> {
    await this.stop();
    rmSync(this.dataDir, { recursive: true, force: true });
  }
}
