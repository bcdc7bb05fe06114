// Minutes templates, previews and generated minutes.

import { path } from "../path";
import { isGiven, raw } from "../query";
import type { Transport } from "../transport";
import type { MinutesPreview, MinutesRequest, MinutesTemplate, TemplateType } from "../types";
import { filled } from "./fields";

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
