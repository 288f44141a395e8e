// A form's submit (its button, or Enter in one of its fields) runs the page's own handler instead of loading a page.

export function submitWith(run: () => unknown): (event: SubmitEvent) => void {
  return (event) => {
    event.preventDefault();
    void run();
  };
}
