import { act, render, screen } from "@testing-library/react";
import { Suspense, type ComponentType } from "react";
import { describe, expect, it, vi } from "vitest";
import { deferred } from "../test/deferred";
import { PageLoading } from "./PageLoading";
import { pageGroup } from "./pageGroup";

const First = () => <h1>First page</h1>;
const Second = () => <h1>Second page</h1>;
type Module = { First: typeof First; Second: typeof Second };

function show(Page: ComponentType) {
  return render(
    <Suspense fallback={<PageLoading />}>
      <Page />
    </Suspense>,
  );
}

describe("page groups", () => {
  it.each([
    ["First", "First page"],
    ["Second", "Second page"],
  ] as const)("shows the loading stand-in until the group's chunk arrives, then %s", async (name, heading) => {
    const chunk = deferred<Module>();
    const group = pageGroup(() => chunk.promise);
    show(group(name));
    expect(screen.getByRole("status", { name: "Loading page" })).toBeVisible();
    expect(screen.queryByRole("heading")).toBeNull();
    await act(async () => chunk.resolve({ First, Second }));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent(heading);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("loads a group's module once for all its pages and gives each page one identity", async () => {
    const load = vi.fn(async (): Promise<Module> => ({ First, Second }));
    const group = pageGroup(load);
    expect(group("First")).toBe(group("First"));
    const { unmount } = show(group("First"));
    expect(await screen.findByText("First page")).toBeVisible();
    unmount();
    show(group("Second"));
    expect(await screen.findByText("Second page")).toBeVisible();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
