// Minutes templates, previews and generated minutes.

import { path } from "../path";
import { isGiven, raw } from "../query";
import type { Transport } from "../transport";
import { filled } from "./fields";

export type TemplateType = "verbatim" | "summary" | "action_item";
export type MinutesFormat = "docx" | "pdf" | "txt";
export type MinutesSectionType = "roll_call" | "agenda_item";

export const TEMPLATE_TYPES: readonly TemplateType[] = ["verbatim", "summary", "action_item"];
export const MINUTES_FORMATS: readonly MinutesFormat[] = ["docx", "pdf", "txt"];

export interface MinutesTemplate {
  id: string;
  name: string;
  template_type: TemplateType;
}

export interface MinutesRequest {
  template_id?: string;
  template_type: TemplateType;
  format: MinutesFormat;
}

export interface MinutesMotion {
  text: string;
  moved_by?: string;
  seconded_by?: string;
  status: string;
  yea: number;
  nay: number;
  abstain: number;
}

export interface DiscussionEntry {
  speaker: string;
  text: string;
}

export interface MinutesSection {
  type: MinutesSectionType;
  present?: string[];
  absent?: string[];
  quorum?: boolean;
  item_number?: string | number;
  title?: string;
  description?: string;
  motions?: MinutesMotion[];
  discussion?: DiscussionEntry[];
}

export interface MinutesPreview {
  title: string;
  body_name?: string;
  location?: string;
  scheduled_start?: string;
  sections: MinutesSection[];
}

export const minutesOperations = {
  listMinutesTemplates(this: Transport): Promise<MinutesTemplate[]> {
    return this.request("/api/minutes/templates");
  },

  createMinutesTemplate(this: Transport, template: Record<string, unknown>): Promise<MinutesTemplate> {
    return this.request("/api/minutes/templates", { method: "POST", body: this.json(template) });
  },

  generateMinutes(
    this: Transport,
    meetingId: string,
    minutes: MinutesRequest,
  ): Promise<{ filename: string }> {
    const { template_id, template_type, format } = minutes;
    return this.request(path`/api/meetings/${meetingId}/minutes/generate`, {
      method: "POST",
      body: this.json({ template_id: filled(template_id), template_type, format }),
    });
  },

  previewMinutes(
    this: Transport,
    meetingId: string,
    templateType?: TemplateType,
  ): Promise<MinutesPreview> {
    const query = isGiven(templateType) ? raw("template_type", templateType) : "";
    return this.request(path`/api/meetings/${meetingId}/minutes/preview` + query);
  },

  minutesDownloadUrl(this: Transport, meetingId: string, filename: string): string {
    return this.baseUrl + path`/api/meetings/${meetingId}/minutes/download/${filename}`;
  },
};
