import { useParams } from "react-router";
import { ResultDetail } from "./ResultDetail";
import { ResultsList } from "./ResultsList";

/** "/results" lists the finished jobs; "/results/:jobId" shows one transcript. */
export function ResultsPage() {
  const { jobId } = useParams();
  if (jobId === undefined) return <ResultsList />;
  // Keyed by job: search, the enrolment panel and the speaker names start empty per job.
  return <ResultDetail key={jobId} jobId={jobId} />;
}
