// The one place where a test waits a fixed time. A test that must prove that something
// does not happen (a reload, a navigation, a second write, a listener call) has nothing
// the user could see to wait for, so it gives the event the time in which it would have
// happened and then checks that it did not. Each period says why it is that long.
const PERIODS = Object.freeze({
  // A reload the version check starts begins within one task after the load.
  reload: { ms: 300, why: 'the time a reload needs to start' },
  // A click's navigation begins within the click's task and the next few.
  navigation: { ms: 200, why: 'the time a navigation after a click needs to start' },
  // The slowed site creation of the test takes 900 ms; a second one would be stored by then.
  creation: { ms: 1500, why: 'longer than one slowed site creation (900 ms)' },
  // Listeners are called on the tasks right after the registration.
  listenerCall: { ms: 20, why: 'the time the asynchronous listener calls need' },
});

// Waits the named period (a key of PERIODS) in which nothing may happen.
export function quietFor(name) {
  const period = PERIODS[name];
  if (!period) throw new Error(`no quiet period named ${name}`);
  return new Promise((resolve) => setTimeout(resolve, period.ms));
}
