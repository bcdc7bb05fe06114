// The transcribe page group, loaded as one chunk: uploads and the queue, results, and the
// voice profiles the results enrol.

export { ResultsPage } from "./ResultsPage";
export { TranscribePage } from "./TranscribePage";
export { SpeakerProfilesPage } from "../speakers/SpeakerProfilesPage";
