// A page group is one lazily loaded chunk; the main script keeps only the frame, the client and
// the store. Each page of a group is a lazy component over the group's one module.

import { lazy, type ComponentType } from "react";

type PageModule = Record<string, unknown>;

/**
 * `pageGroup(() => import("../meetings/meetingPages"))` gives a function that names one page
 * of that module; the module loads on the first visit to any of its pages.
 */
export function pageGroup<M extends PageModule>(load: () => Promise<M>) {
  const pages = new Map<keyof M, ComponentType>();
  let module: Promise<M> | undefined;
  return (name: keyof M & string): ComponentType => {
    let page = pages.get(name);
    if (page === undefined) {
      page = lazy(async () => {
        module ??= load();
        const component = (await module)[name];
        if (typeof component !== "function" && typeof component !== "object") {
          throw new Error(`The page group has no page ${name}`);
        }
        return { default: component as ComponentType };
      });
      pages.set(name, page);
    }
    return page;
  };
}
