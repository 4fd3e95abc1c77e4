// Starts `rks debug` for debug sessions of type "rks", and finds the scenario to debug when the
// launch configuration names none.
'use strict';
const vscode = require('vscode');

function isScenario(fileName) {
  return fileName.toLowerCase().endsWith('.rks');
}

async function pickScenario() {
  const editor = vscode.window.activeTextEditor;
  if (editor && isScenario(editor.document.fileName)) return editor.document.fileName;
  const picked = await vscode.window.showOpenDialog({
    canSelectMany: false,
    filters: {'rkora scenarios': ['rks', 'RKS']},
    openLabel: 'Debug',
  });
  return picked && picked.length > 0 ? picked[0].fsPath : undefined;
}

function activate(context) {
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('rks', {
    createDebugAdapterDescriptor() {
      const rks = vscode.workspace.getConfiguration('rkora').get('rksPath') || 'rks';
      return new vscode.DebugAdapterExecutable(rks, ['debug']);
    },
  }));

  context.subscriptions.push(vscode.debug.registerDebugConfigurationProvider('rks', {
    async resolveDebugConfiguration(folder, config) {
      // F5 with no launch.json: debug the scenario at hand.
      if (!config.type && !config.request && !config.name) {
        config.type = 'rks';
        config.request = 'launch';
        config.name = 'Debug scenario';
        config.stopOnEntry = true;
      }
      if (!config.program || (config.program === '${file}' && !vscode.window.activeTextEditor)) {
        config.program = await pickScenario();
        if (!config.program) return undefined;  // nothing chosen: no session
      }
      return config;
    },
  }));

  // A scenario is binary, so it is rarely the open editor: the explorer's menu debugs it.
  context.subscriptions.push(vscode.commands.registerCommand('rkora.debugScenario', async (uri) => {
    const program = uri && uri.fsPath ? uri.fsPath : await pickScenario();
    if (!program) return;
    await vscode.debug.startDebugging(vscode.workspace.getWorkspaceFolder(vscode.Uri.file(program)), {
      type: 'rks',
      request: 'launch',
      name: 'Debug scenario',
      program,
      stopOnEntry: true,
    });
  }));
}

function deactivate() {}

module.exports = {activate, deactivate};
