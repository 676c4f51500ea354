// The demo page: choose or type a picture, type against it, see the tree.
import { load, PictureError } from '../src/picmask.js';

const PRESETS = [
  ['Phone, optional area code', '[(###) ]###-####'],
  ['US phone', '(###) ###-####'],
  ['Date with month names', '{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec} #[#];, ####'],
  ['Weekday', '{Mon,T{ue,hu},Wed,Fri,S{at,un}}'],
  ['IPv4 address', '#[#][#].#[#][#].#[#][#].#[#][#]'],
  ['Licence key (repetition)', '*3{&&&&&-}&&&&&'],
  ['Any number of digits', '*#'],
];

const $ = (id) => document.getElementById(id);
const started = performance.now();
const picmask = await load();
const loadMs = performance.now() - started;

let binding = null;
let keyCount = 0;

function showFacts() {
  const wasm = performance.getEntriesByType('resource').find((entry) => entry.name.endsWith('.wasm'));
  const size = wasm && wasm.encodedBodySize ? ` · ${(wasm.encodedBodySize / 1024).toFixed(1)} KB of WebAssembly` : '';
  $('facts').textContent = `Engine loaded in ${loadMs.toFixed(0)} ms${size} · no rule of the syntax in JavaScript`;
}

function presetButtons() {
  for (const [label, source] of PRESETS) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'preset';
    button.innerHTML = `<span class="preset-label"></span><span class="mono preset-picture"></span>`;
    button.querySelector('.preset-label').textContent = label;
    button.querySelector('.preset-picture').textContent = source;
    button.addEventListener('click', () => {
      $('picture').value = source;
      usePicture(source);
      $('field').focus();
    });
    $('presets').append(button);
  }
}

function markPreset(source) {
  for (const button of document.querySelectorAll('.preset')) {
    button.classList.toggle('active', button.querySelector('.preset-picture').textContent === source);
  }
}

function showError(error) {
  $('picture-error').hidden = false;
  $('picture').setAttribute('aria-invalid', 'true');
  $('picture-caret').textContent = `${error.source}\n${' '.repeat(error.position)}^`;
  $('picture-reason').textContent = `Does not compile at column ${error.column}: ${error.reason}`;
}

function usePicture(source) {
  markPreset(source);
  let picture;
  try {
    picture = picmask.picture(source);
  } catch (error) {
    if (!(error instanceof PictureError)) throw error;
    showError(error);
    return;
  }
  $('picture-error').hidden = true;
  $('picture').removeAttribute('aria-invalid');
  binding?.detach();
  binding?.picture.dispose();
  const field = $('field');
  field.value = '';
  binding = picmask.attach(field, picture);
  $('tree').textContent = picture.explain();
  $('log').replaceChildren(logLine('muted', 'Each key you type shows up here, taken or refused.'));
  keyCount = 0;
  showState(binding.state);
  $('form-result').textContent = '';
}

function showState(state) {
  const status = state.text === '' ? 'empty' : state.status;
  $('badge').textContent = status;
  $('badge').className = `badge ${status}`;
  const words = { empty: 'type a value; a space stands for a literal', complete: 'the value may end here' };
  $('reason').textContent = words[status] ?? state.reason;
  $('hint').textContent = state.expected && state.status !== 'refused' ? `· next: ${state.expected.replace(/^expected /, '')}` : '';
}

function logLine(kind, text) {
  const item = document.createElement('li');
  item.className = kind;
  item.textContent = text;
  return item;
}

function log(kind, text) {
  const list = $('log');
  if (keyCount === 0) list.replaceChildren();
  keyCount += 1;
  list.prepend(logLine(kind, text));
  while (list.children.length > 8) list.lastChild.remove();
}

const field = $('field');
field.addEventListener('picmask:change', (event) => {
  showState(event.detail);
  log('taken', `→ ${JSON.stringify(event.detail.text)}`);
});
field.addEventListener('picmask:refused', (event) => {
  log('refused', `✕ ${JSON.stringify(event.detail.key)}: ${event.detail.reason}`);
});
$('picture').addEventListener('input', () => usePicture($('picture').value));
$('form').addEventListener('submit', (event) => {
  event.preventDefault();
  const valid = $('form').checkValidity();
  $('form-result').textContent = valid ? '✓ The form is valid.' : `✕ The form is not valid: ${field.validationMessage}`;
  $('form-result').className = `form-result ${valid ? 'ok' : 'bad'}`;
});

presetButtons();
showFacts();
$('picture').value = PRESETS[0][1];
usePicture(PRESETS[0][1]);
document.body.dataset.ready = 'true';
