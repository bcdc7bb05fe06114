// The transcribe page group, loaded as one chunk: uploads and the queue, results, and the
// voice profiles the results enrol.

export { ResultsPage } from "./ResultsPage";
export { TranscribePage } from "./TranscribePage";
// Its own folder but not its own chunk: a small page that lists the voices the results enrol.
export { SpeakerProfilesPage } from "../speakers/SpeakerProfilesPage";
