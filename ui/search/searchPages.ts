// The transcript search page group, loaded as one chunk.

export { TranscriptSearchPage } from "./TranscriptSearchPage";
