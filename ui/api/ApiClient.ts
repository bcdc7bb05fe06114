// The one client of the transcription server: the transport rules plus one operations module
// per domain. Path parameters are each one percent-encoded segment (path.ts); each query uses
// the encoding its endpoint expects.

import { archiveOperations } from "./operations/archive";
import { editorOperations } from "./operations/editor";
import { editorialOperations } from "./operations/editorial";
import { jobOperations } from "./operations/jobs";
import { markOperations } from "./operations/marks";
import { meetingOperations } from "./operations/meetings";
import { minutesOperations } from "./operations/minutes";
import { modelOperations } from "./operations/models";
import { searchOperations } from "./operations/search";
import { speakerOperations } from "./operations/speakers";
import { watchOperations } from "./operations/watch";
import { Transport } from "./transport";

/** Every domain's operations; a new domain adds its module here and nowhere else. */
export const OPERATION_MODULES = {
  jobs: jobOperations,
  models: modelOperations,
  speakers: speakerOperations,
  watch: watchOperations,
  editorial: editorialOperations,
  marks: markOperations,
  editor: editorOperations,
  search: searchOperations,
  meetings: meetingOperations,
  minutes: minutesOperations,
  archive: archiveOperations,
} as const;

type Modules = typeof OPERATION_MODULES;
type Operations = { [K in keyof Modules]: Modules[K] }[keyof Modules];
type UnionToIntersection<U> = (U extends unknown ? (part: U) => void : never) extends (
  part: infer I,
) => void
  ? I
  : never;
type AllOperations = UnionToIntersection<Operations>;

// The class's type gains every operation through this merge; the prototype gains them below.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type, @typescript-eslint/no-unsafe-declaration-merging
export interface ApiClient extends AllOperations {}

// eslint-disable-next-line @typescript-eslint/no-unsafe-declaration-merging -- the merge above
export class ApiClient extends Transport {}

for (const [domain, operations] of Object.entries(OPERATION_MODULES)) {
  for (const [name, operation] of Object.entries(operations)) {
    // Two domains claiming one name would silently replace an operation.
    if (name in ApiClient.prototype) throw new Error(`${domain}.${name} is defined twice`);
    Object.defineProperty(ApiClient.prototype, name, {
      value: operation,
      writable: true,
      configurable: true,
    });
  }
}

/** The one client the store and every page share. */
export const apiClient = new ApiClient();
