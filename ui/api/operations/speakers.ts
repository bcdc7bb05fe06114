// Voice profiles: enrolment, identification, feedback and the label configuration.

import { path } from "../path";
import { encoded, raw } from "../query";
import type { Transport } from "../transport";
import type { ServerReply } from "../types";

export interface SpeakerProfile {
  id: string;
  name: string;
  sample_count: number;
  sub_centroid_count?: number;
  threshold_override?: number | null;
  updated_at: string;
}

/** One speaker label of a job as the identification matched it. */
export interface SpeakerMatch {
  speaker_label: string;
  profile_id: string | null;
  name: string | null;
  similarity: number | null;
}

/** The reply of identifying a job's speakers against the stored profiles. */
export interface SpeakerIdentification {
  job_id: string;
  speakers: SpeakerMatch[];
  speaker_matches: Record<string, string>;
}

export const speakerOperations = {
  listProfiles(this: Transport): Promise<SpeakerProfile[]> {
    return this.request("/api/speakers/profiles");
  },

  enrollSpeaker(
    this: Transport,
    jobId: string,
    speakerLabel: string,
    name: string,
  ): Promise<SpeakerProfile> {
    return this.request("/api/speakers/profiles/enroll", {
      method: "POST",
      body: this.json({ job_id: jobId, speaker_label: speakerLabel, name }),
    });
  },

  identifySpeakers(this: Transport, jobId: string): Promise<SpeakerIdentification> {
    return this.request(`/api/speakers/profiles/identify${raw("job_id", jobId)}`, {
      method: "POST",
    });
  },

  async speakerFeedback(
    this: Transport,
    profileId: string,
    jobId: string,
    speakerLabel: string,
    correct: boolean,
  ): Promise<void> {
    await this.request(path`/api/speakers/profiles/${profileId}/feedback`, {
      method: "POST",
      body: this.json({ job_id: jobId, speaker_label: speakerLabel, profile_id: profileId, correct }),
    });
  },

  async deleteProfile(this: Transport, profileId: string): Promise<void> {
    await this.request(path`/api/speakers/profiles/${profileId}`, { method: "DELETE" });
  },

  async renameProfile(this: Transport, profileId: string, name: string): Promise<void> {
    await this.request(path`/api/speakers/profiles/${profileId}` + encoded("name", name), {
      method: "PUT",
    });
  },

  async getSpeakerConfig(this: Transport): Promise<ServerReply | undefined> {
    return (await this.request<{ labels?: ServerReply }>("/api/speakers/config")).labels;
  },

  async updateSpeakerConfig(this: Transport, labels: unknown): Promise<void> {
    await this.request("/api/speakers/config", { method: "PUT", body: this.json({ labels }) });
  },
};
