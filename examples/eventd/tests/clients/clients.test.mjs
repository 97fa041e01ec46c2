// SPDX-License-Identifier: MIT
// Real ONVIF client packages against eventd over loopback: each subscribes, pulls, renews and
// unsubscribes in its own way, and receives exactly the events its filter selects.
// Usage: EVENTD=path/to/eventd node --test clients.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const onvif = require('onvif');
const NvtEvents = require('onvif-nvt/dist/modules/events');

const examples = join(dirname(fileURLToPath(import.meta.url)), '../../../..');
const USER = 'operator';
const PASSWORD = 's3cret';
const EVENTS = [
  'topic0=VideoSource@tns1 topic1=MotionAlarm@tns1 Source=VideoSource_1 State=true',
  'topic0=VideoSource@tns1 topic1=MotionAlarm@tns1 Source=VideoSource_2 State=true',
  'topic0=Device@tns1 topic1=Trigger@tns1 topic2=Relay@tns1 RelayToken=Relay_1 LogicalState=active',
  'topic0=Device@tns1 topic1=Trigger@tns1 topic2=DigitalInput@tns1 InputToken=DigitalInput_1 LogicalState=true',
  'topic0=Storage@tnsvimo topic1=Alert@tnsvimo Disk=SD_DISK Alert=true',
];

// Starts the service with a user, the example topics and events from standard input.
async function startEventd() {
  const dir = mkdtempSync(join(tmpdir(), 'eventd-clients-'));
  writeFileSync(join(dir, 'password'), PASSWORD + '\n');
  const child = spawn(process.env.EVENTD, [
    '--port', '0', '--events', '-', '--topics', join(examples, 'examples/events.txt'),
    '--user', USER, '--password-file', join(dir, 'password'), '--max-pull-timeout', '2',
  ], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => { const next = waiting.shift(); if (next) next(line); });
  const nextLine = () => new Promise((resolve) => waiting.push(resolve));
  const first = await nextLine();
  const url = new URL(first.replace('eventd: listening on ', ''));
  return {
    port: Number(url.port),
    // Plays an event and waits until the service has handled it.
    async send(line) { child.stdin.write(line + '\n'); return nextLine(); },
    async stop() {
      const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
      child.stdin.end();
      assert.equal(await exited, 0, 'eventd exits cleanly');
      rmSync(dir, { recursive: true });
    },
  };
}

// onvif-nvt rejects a fault of HTTP status 200 with its parsed code, any other with the
// response itself.
const faultOf = (error) => String(error?.fault?.code ?? error?.body ?? error);

const topicOf = (message) => {
  const field = message.topic ?? message.Topic;
  const topic = field._ ?? field;
  return typeof topic === 'string' ? topic : JSON.stringify(topic);
};

test('onvif: connects, subscribes without a filter, pulls every event, renews, unsubscribes',
  async () => {
    const eventd = await startEventd();
    try {
      const cam = new onvif.Cam({ hostname: '127.0.0.1', port: eventd.port, username: USER,
        password: PASSWORD, autoconnect: false });
      await new Promise((resolve, reject) => cam.connect((err) => (err ? reject(err) : resolve())));
      const properties = await new Promise((resolve, reject) =>
        cam.getEventProperties((err, data) => (err ? reject(err) : resolve(data))));
      // The client writes the topics' names in camelCase.
      assert.match(JSON.stringify(properties.topicSet), /"motionAlarm".*"relay".*"alert"/s);

      await new Promise((resolve, reject) =>
        cam.createPullPointSubscription((err) => (err ? reject(err) : resolve())));
      for (const line of EVENTS) await eventd.send(line);
      const pulled = await new Promise((resolve, reject) =>
        cam.pullMessages({ messageLimit: 10 }, (err, data) => (err ? reject(err) : resolve(data))));
      const messages = [].concat(pulled.notificationMessage ?? []);
      assert.deepEqual(messages.map(topicOf), [
        'tns1:VideoSource/MotionAlarm', 'tns1:VideoSource/MotionAlarm',
        'tns1:Device/Trigger/Relay', 'tns1:Device/Trigger/DigitalInput', 'tnsvimo:Storage/Alert',
      ]);
      for (const message of messages)
        assert.equal(message.message.message.$.PropertyOperation, 'Initialized');

      // The same state again is no news; a new one is a change.
      await eventd.send(EVENTS[0]);
      await eventd.send(EVENTS[0].replace('State=true', 'State=false'));
      const changed = await new Promise((resolve, reject) =>
        cam.pullMessages({ messageLimit: 10 }, (err, data) => (err ? reject(err) : resolve(data))));
      const changes = [].concat(changed.notificationMessage ?? []);
      assert.equal(changes.length, 1);
      assert.equal(changes[0].message.message.$.PropertyOperation, 'Changed');

      const renewed = await new Promise((resolve, reject) =>
        cam.renew({}, (err, data) => (err ? reject(err) : resolve(data))));
      assert.ok(renewed.terminationTime);
      await new Promise((resolve, reject) =>
        cam.unsubscribe((err) => (err ? reject(err) : resolve())));

      // A wrong password is refused with the ONVIF fault.
      const wrong = new onvif.Cam({ hostname: '127.0.0.1', port: eventd.port, username: USER,
        password: 'wrong', autoconnect: false });
      wrong.uri = cam.uri;
      const refused = await new Promise((resolve) =>
        wrong.getEventProperties((err) => resolve(err)));
      assert.ok(refused, 'refused');
      assert.match(String(refused.message), /NotAuthorized|not Authorized/i);
    } finally {
      await eventd.stop();
    }
  });

test('onvif-nvt: bare text in Filter is refused; a whole Filter selects its events', async () => {
  const eventd = await startEventd();
  try {
    const events = new NvtEvents();
    const service = new URL(`http://127.0.0.1:${eventd.port}/onvif/event_service`);
    events.init(0, service, USER, PASSWORD);

    // Its own filter argument puts a topic as bare text into Filter: a real device refuses it.
    const bare = await events.createPullPointSubscription('tns1:Device/Trigger//.').catch((e) => e);
    assert.match(faultOf(bare), /wsnt:InvalidFilterFault/);

    // The request builder takes a whole Filter.
    const filter =
      '<wsnt:TopicExpression xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2" ' +
      'xmlns:tns1="http://www.onvif.org/ver10/topics" ' +
      'Dialect="http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet">' +
      'tns1:Device/Trigger//.</wsnt:TopicExpression>';
    const created = await events.buildRequest('CreatePullPointSubscription',
      '<tev:Filter>' + filter + '</tev:Filter>');
    const reference = created.data.CreatePullPointSubscriptionResponse.SubscriptionReference;
    assert.match(reference.Address, /eventtopic=onvif:Device\/Trigger\/\/\./);
    for (const line of EVENTS) await eventd.send(line);
    const pulled = await events.pullMessages({ Address: reference.Address }, 'PT1S', 10);
    const messages = [].concat(pulled.data.PullMessagesResponse.NotificationMessage ?? []);
    assert.deepEqual(messages.map(topicOf),
      ['tns1:Device/Trigger/Relay', 'tns1:Device/Trigger/DigitalInput']);

    // Renew and Unsubscribe go to the event service as tev operations, which it has not.
    for (const call of [() => events.renew(), () => events.unsubscribe()]) {
      const refused = await call().catch((e) => e);
      assert.match(faultOf(refused), /ter:UnknownAction/);
    }
    // Sent to the subscription as WS-BaseNotification has it, Unsubscribe ends it.
    const unsubscribe =
      '<wsnt:Unsubscribe xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2"/>';
    const answer = await events.buildRequest('PullMessages', unsubscribe,
      { Address: reference.Address }).catch((e) => e);
    assert.ok(String(answer.message).includes('PullMessages'), 'answered, not as a pull');
    const gone = await events.pullMessages({ Address: reference.Address.replace(/\?.*/, '') },
      'PT0S', 1).catch((e) => e);
    assert.match(faultOf(gone), /wsrf-r:ResourceUnknownFault/);
  } finally {
    await eventd.stop();
  }
});
