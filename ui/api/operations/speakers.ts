// Voice profiles: enrolment, identification, feedback and the label configuration.

import { path } from "../path";
import { encoded, raw } from "../query";
import type { Transport } from "../transport";
import type { ServerReply, SpeakerIdentification, SpeakerProfile } from "../types";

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
