// The segment editor page group, loaded as one chunk: the waveform, playback, line editing,
// speakers, index points and annotations of one segment.

export { SegmentEditorPage } from "./SegmentEditorPage";
