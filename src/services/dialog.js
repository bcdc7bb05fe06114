// The dialog service's page side: alert and confirm become the native boxes.
function installDialogs(win) {
  function send(command, payload, options) {
    return win.__VELMORA__.invoke(command, payload === undefined ? {} : payload, options);
  }

  // Returns at once; the box is shown afterwards, and a refusal goes unnoticed. Converting the
  // argument first makes alert() without one throw before anything is sent.
  win.alert = function alert(message) {
    const text = message.toString();
    send("plugin:dialog|message", { message: text }).catch(() => {});
  };

  // Answers asynchronously: a promise of the user's choice.
  win.confirm = async function confirm(message) {
    const text = message.toString();
    return send("plugin:dialog|confirm", { message: text });
  };
}
