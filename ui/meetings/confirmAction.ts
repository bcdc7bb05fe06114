// Inside the desktop shell the confirmation box answers with a promise; in a browser at once.
export async function confirmAction(text: string): Promise<boolean> {
  const answer: boolean | Promise<boolean> = window.confirm(text);
  return (await answer) === true;
}
