// The segment editor's hotkeys and waveforms.

import { path } from "../path";
import { encoded } from "../query";
import type { Transport } from "../transport";

export type HotkeyAction = "play_pause" | "rewind" | "forward" | "save";

export const HOTKEY_ACTIONS: readonly HotkeyAction[] = ["play_pause", "rewind", "forward", "save"];

export interface Waveform {
  peaks: [number, number][];
}

export type HotkeyMap = Partial<Record<HotkeyAction, string>>;

/** The reply of an editor's hotkey bindings. */
export interface HotkeyReply {
  config: HotkeyMap;
}

export const editorOperations = {
  getHotkeys(this: Transport, editorName: string): Promise<HotkeyReply> {
    return this.request(`/api/editor/hotkeys${encoded("editor_name", editorName)}`);
  },

  async updateHotkeys(this: Transport, editorName: string, config: HotkeyMap): Promise<void> {
    await this.request(`/api/editor/hotkeys${encoded("editor_name", editorName)}`, {
      method: "PUT",
      body: this.json({ config }),
    });
  },

  async getDefaultHotkeys(this: Transport): Promise<HotkeyMap> {
    return (await this.request<HotkeyReply>("/api/editor/hotkeys/defaults")).config;
  },

  getWaveform(this: Transport, segmentId: string): Promise<Waveform> {
    return this.request(path`/api/editor/waveform/${segmentId}`);
  },

  regenerateWaveform(this: Transport, segmentId: string): Promise<Waveform> {
    return this.request(path`/api/editor/waveform/${segmentId}`, { method: "POST" });
  },
};
