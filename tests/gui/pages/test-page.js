// The page of the real-window tests: asks the native side from the top frame and from an
// inline sub-frame, and shows both answers in the title, where the test reads them.
'use strict';
const answers = {};
const show = () => {
  if (['top', 'sub', 'echo', 'nothing'].every((key) => key in answers)) document.title = JSON.stringify(answers);
};
const ask = (message) => window.webkit.messageHandlers.native.postMessage(message).then(
  (value) => `value:${JSON.stringify(value)}`,
  (error) => `error:${error.message}`);
window.addEventListener('message', (event) => {
  if (event.data && typeof event.data.sub === 'string') {
    answers.sub = event.data.sub;
    show();
  }
});
window.addEventListener('files-opened', () => { answers.filesOpened = true; document.title = JSON.stringify(answers); });
ask({ action: 'ping' }).then((answer) => { answers.top = answer; show(); });
ask({ action: 'echo', list: [1, 'two', null, 2.5], flag: true, text: 'caf\u00e9 \u{1F600}' })
  .then((answer) => { answers.echo = answer; show(); });
ask({ action: 'nothing' }).then((answer) => { answers.nothing = answer; show(); });
const frame = document.createElement('iframe');
frame.srcdoc = `<script>
  window.webkit.messageHandlers.native.postMessage({ action: 'ping' }).then(
    (value) => parent.postMessage({ sub: 'value:' + JSON.stringify(value) }, '*'),
    (error) => parent.postMessage({ sub: 'error:' + error.message }, '*'));
<\/script>`;
document.body.appendChild(frame);
