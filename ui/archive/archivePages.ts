// The meeting archive page group, loaded as one chunk: the months' published meetings and one
// meeting's video, transcript, agenda and index points.

export { ArchiveViewerPage } from "./ArchiveViewerPage";
export { MeetingArchivePage } from "./MeetingArchivePage";
