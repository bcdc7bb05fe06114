// The page's confirmation box answers at once in a browser and asynchronously inside the
// desktop shell, whose confirm returns a promise; both are awaited the same way.
export async function confirmAction(text: string): Promise<boolean> {
  const answer: boolean | Promise<boolean> = window.confirm(text);
  return (await answer) === true;
}
