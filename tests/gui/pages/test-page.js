// The test page: asks the native side once at load and shows the answer in the title, where
// the test reads it; answers the tests' questions through window.testAction.
'use strict';
window.results = [];
const native = window.webkit.messageHandlers.native;
window.ask = (message) => native.postMessage(message).then(
  (value) => `value:${JSON.stringify(value)}`,
  (error) => `error:${error.message}`);
window.addEventListener('files-opened', () => { document.title = 'files-opened'; });
window.ask({ action: 'ping' }).then((answer) => { document.title = `first:${answer}`; });
