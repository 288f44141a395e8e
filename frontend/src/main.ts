import { mount } from 'svelte';
import AppShell from './AppShell.svelte';
import './app.css';

mount(AppShell, { target: document.getElementById('app')! });
