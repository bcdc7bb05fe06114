import { useParams } from "react-router";

/** Stands in for a page that is not built yet: names the route and its parameters. */
export function RoutePlaceholder({ title }: { title: string }) {
  const params = useParams();
  const entries = Object.entries(params).filter(([key]) => key !== "*");
  return (
    <div className="p-8">
      <h1 className="text-2xl font-bold text-surface-100">{title}</h1>
      {entries.length > 0 && (
        <dl className="mt-4 space-y-1 text-sm text-surface-400">
          {entries.map(([key, value]) => (
            <div key={key} className="flex gap-2">
              <dt className="font-mono">{key}</dt>
              <dd className="text-surface-200" data-param={key}>
                {value}
              </dd>
            </div>
          ))}
        </dl>
      )}
    </div>
  );
}

export function placeholder(title: string) {
  const Page = () => <RoutePlaceholder title={title} />;
  Page.displayName = title.replace(/\s/g, "") + "Page";
  return Page;
}
