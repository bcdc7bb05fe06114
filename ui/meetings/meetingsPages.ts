// The meetings page group, loaded as one chunk: the list and a meeting's detail, its roll call,
// its voting panel and its minutes.

export { GenerateMinutesPage } from "./GenerateMinutesPage";
export { MeetingDetailPage } from "./MeetingDetailPage";
export { MeetingsPage } from "./MeetingsPage";
export { RollCallPage } from "./RollCallPage";
export { VotingPanelPage } from "./VotingPanelPage";
