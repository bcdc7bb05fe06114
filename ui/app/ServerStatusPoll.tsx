// The additional servers' status poll as a component of its own chunk: it is a background
// watch, so the main script does not carry it and the frame starts it once the chunk arrives.

import { useServerStatusPoll } from "./useServerStatusPoll";

export default function ServerStatusPoll() {
  useServerStatusPoll();
  return null;
}
