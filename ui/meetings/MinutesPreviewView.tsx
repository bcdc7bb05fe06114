import type { MinutesMotion, MinutesPreview, MinutesSection } from "../api/operations/minutes";

function hasNumber(number: string | number | undefined): boolean {
  return number !== undefined && number !== null && number !== "" && number !== 0 && number !== "0";
}

export function MinutesPreviewView({ preview }: { preview: MinutesPreview }) {
  const meta = [preview.body_name, preview.location, preview.scheduled_start].filter(
    (part): part is string => typeof part === "string" && part !== "",
  );
  return (
    <article className="bg-surface-800 border border-surface-700 rounded-xl p-6" aria-label="Minutes preview">
      <h2 className="text-center text-lg font-bold text-surface-100">{preview.title}</h2>
      <p className="text-center text-sm text-surface-500">{meta.join(" | ")}</p>
      {(preview.sections ?? []).map((section, index) => (
        <section key={index} className="mt-6 space-y-2">
          <SectionBody section={section} />
        </section>
      ))}
    </article>
  );
}

function SectionBody({ section }: { section: MinutesSection }) {
  if (section.type === "roll_call") {
    return (
      <>
        <h3 className="font-semibold text-surface-100">Roll Call</h3>
        {section.present && section.present.length > 0 ? (
          <p className="text-sm text-surface-300">
            <strong>Present:</strong> {section.present.join(", ")}
          </p>
        ) : null}
        {section.absent && section.absent.length > 0 ? (
          <p className="text-sm text-surface-300">
            <strong>Absent:</strong> {section.absent.join(", ")}
          </p>
        ) : null}
        <p className="text-sm text-surface-500">Quorum: {section.quorum ? "Yes" : "No"}</p>
      </>
    );
  }
  if (section.type === "agenda_item") {
    return (
      <>
        <h3 className="font-semibold text-surface-100">
          {hasNumber(section.item_number) ? `${section.item_number}. ` : ""}
          {section.title}
        </h3>
        {section.description ? <p className="text-sm text-surface-300">{section.description}</p> : null}
        {(section.motions ?? []).map((motion, index) => (
          <MotionBox key={index} motion={motion} />
        ))}
        {(section.discussion ?? []).map((entry, index) => (
          <p key={index} className="ml-4 text-sm text-surface-300">
            <strong className="text-primary-400">[{entry.speaker}]:</strong> {entry.text}
          </p>
        ))}
      </>
    );
  }
  return null;
}

function MotionBox({ motion }: { motion: MinutesMotion }) {
  return (
    <div className="ml-4 rounded-lg bg-surface-900 p-3 text-sm space-y-1">
      <p className="text-surface-200">
        <strong>MOTION:</strong> {motion.text}
      </p>
      {motion.moved_by ? (
        <p className="text-surface-500">
          Moved by: {motion.moved_by} | Seconded by: {motion.seconded_by ?? ""}
        </p>
      ) : null}
      <p className="font-bold text-surface-200">
        Result: {(motion.status ?? "").toUpperCase()} (Yea: {motion.yea}, Nay: {motion.nay}, Abstain:{" "}
        {motion.abstain})
      </p>
    </div>
  );
}
